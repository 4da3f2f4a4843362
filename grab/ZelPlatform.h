// The one platform header of the screen grabber: the real Win32 headers on Windows, the project's
// own Win32 subset (win32/ZelWin32.h) everywhere else.
//
// Caveats: wide string literals are written with ZEL_WTEXT("...") so that they have the type of
// WCHAR on both sides (wchar_t on Windows, char16_t in the subset). Without the Windows class
// library, only the instance handles of its module state are declared here.
#ifndef ZELPLATFORM_H
#define ZELPLATFORM_H

#if defined(_WIN32)

// The grabber is a Unicode module: IDC_* and the TEXT macros are the wide ones.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>

#define ZEL_WTEXT(quote) L##quote

#if !defined(__AFXWIN_H__)
// The class library's module state; the library reads only its instance handle.
struct AFX_MODULE_STATE {
    HINSTANCE m_hCurrentInstanceHandle;
    HINSTANCE m_hCurrentResourceHandle;
};
AFX_MODULE_STATE* AfxGetModuleState();
#endif

#else

#include "win32/ZelWin32.h"

#define ZEL_WTEXT(quote) u##quote

#endif

#endif

// The OpenGL context on WGL: a hidden 1 x 1 window gives the device context and its pixel
// format; a first legacy context serves only to fetch wglCreateContextAttribsARB, which then
// makes an OpenGL 4.5 or 3.3 core context. Drawings go to framebuffer objects, never to the
// window. Once the core context is current, the functions beyond OpenGL 1.1 are fetched.
//
// Caveat: the window belongs to the thread that first draws or asks for the limits; Windows
// destroys it when that thread ends, so the process should start drawing on a thread that lives
// as long as drawing goes on (the main thread in the commands and tests).
#include "GlPlatform.h"

#include "GlFunctions.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <GL/wglext.h>

#define ZEL_GL_DEFINE(type, name) type name = nullptr;
ZEL_GL_FUNCTIONS(ZEL_GL_DEFINE)
#undef ZEL_GL_DEFINE

namespace {

HWND window = nullptr;
HDC deviceContext = nullptr;
HGLRC context = nullptr;

const wchar_t kWindowClass[] = L"ZelRefGlContextWindow";

// A function of the current context as the generic function pointer type, which converts to
// every other; wglGetProcAddress answers some failures with small values instead of null.
using AnyFunction = void (*)();
AnyFunction FetchFunction(const char* name) {
    PROC function = wglGetProcAddress(name);
    const INT_PTR value = reinterpret_cast<INT_PTR>(function);
    return value >= -1 && value <= 3 ? nullptr : reinterpret_cast<AnyFunction>(function);
}

// Called with the core context current; false when a function is missing.
bool FetchFunctions() {
    bool complete = true;
#define ZEL_GL_FETCH(type, name)                                                                   \
    name = reinterpret_cast<type>(FetchFunction(#name));                                           \
    complete = complete && name != nullptr;
    ZEL_GL_FUNCTIONS(ZEL_GL_FETCH)
#undef ZEL_GL_FETCH
    return complete;
}

bool OpenWindow() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    window = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance,
                             nullptr);
    if (!window)
        return false;
    deviceContext = GetDC(window);
    if (!deviceContext)
        return false;
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = ChoosePixelFormat(deviceContext, &format);
    return chosen && SetPixelFormat(deviceContext, chosen, &format);
}

// The function that makes core contexts, through a legacy context made and dropped for it.
PFNWGLCREATECONTEXTATTRIBSARBPROC FetchCreateContext() {
    HGLRC legacy = wglCreateContext(deviceContext);
    if (!legacy)
        return nullptr;
    PFNWGLCREATECONTEXTATTRIBSARBPROC create = nullptr;
    if (wglMakeCurrent(deviceContext, legacy))
        create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            FetchFunction("wglCreateContextAttribsARB"));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    return create;
}

HGLRC CreateCoreContext(PFNWGLCREATECONTEXTATTRIBSARBPROC create) {
    const int versions[][2] = {{4, 5}, {3, 3}};
    for (const auto& version : versions) {
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  version[0],
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  version[1],
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  0};
        if (HGLRC made = create(deviceContext, nullptr, attributes))
            return made;
    }
    return nullptr;
}

void DropContext() {
    if (context) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context);
        context = nullptr;
    }
}

} // namespace

bool CreatePlatformContext() {
    if (!OpenWindow())
        return false;
    const PFNWGLCREATECONTEXTATTRIBSARBPROC create = FetchCreateContext();
    if (!create)
        return false;
    context = CreateCoreContext(create);
    if (!context)
        return false;
    const bool complete = wglMakeCurrent(deviceContext, context) && FetchFunctions();
    wglMakeCurrent(nullptr, nullptr);
    if (!complete)
        DropContext();
    return complete;
}

bool MakePlatformContextCurrent() {
    return wglMakeCurrent(deviceContext, context) != FALSE;
}

void ReleasePlatformContext() {
    wglMakeCurrent(nullptr, nullptr);
}

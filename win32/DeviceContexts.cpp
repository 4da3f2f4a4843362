// Device contexts of the virtual desktop: on the screen, on a window's client area or whole
// window, and on memory bitmaps; their selected objects, colours and background mode, painting
// (BeginPaint / EndPaint) and the device capabilities.
#include "win32/DesktopState.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Keeps each device context as a record in a map keyed by handle value, and looks the handle up
// again on every call. All creation passes through NewDc, but each kind has its own way out:
// ReleaseDC for screen and window contexts, DeleteDC for memory ones, EndPaint for those of
// BeginPaint, and each refuses the others' handles. A selected bitmap is linked from both sides,
// by the context's bitmap field and the bitmap's selectedInto, and the two must change together.
// FindDc, NewDc and SelectedBitmap take no lock themselves, so their callers hold it.
DeviceContext* FindDc(HDC dc) {
    auto it = State().dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    return it == State().dcs.end() ? nullptr : it->second.get();
}

HDC NewDc(const DeviceContext& dc) {
    // The caller's record supplies kind, window, clip and the created flag; the drawing objects
    // are overwritten with stock ones, so values set for them beforehand are lost.
    auto context = std::make_unique<DeviceContext>(dc);
    context->brush = StockHandle(WHITE_BRUSH);
    context->pen = StockHandle(BLACK_PEN);
    context->font = StockHandle(SYSTEM_FONT);
    context->palette = static_cast<HPALETTE>(StockHandle(DEFAULT_PALETTE));
    if (context->kind == DcKind::Memory) {
        // A memory context starts on the shared stock bitmap, which is not marked as selected
        // because many contexts hold it at once.
        context->bitmap = reinterpret_cast<HGDIOBJ>(StockBitmapValue);
    }
    std::uintptr_t value = NewHandleValue();
    State().dcs[value] = std::move(context);
    return reinterpret_cast<HDC>(value);
}

GdiObject* SelectedBitmap(DeviceContext& dc) {
    // Resolved from the handle each time, so no pointer to a bitmap is kept in the context.
    return FindObject(dc.bitmap, ObjectKind::Bitmap);
}

} // namespace ZelWin32Internal

// A device context of the screen for no window or the desktop, else of the window's client area
// or whole window as `kind` says; none for an unknown window.
static HDC NewWindowDc(HWND window, DcKind kind) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    DeviceContext dc;
    // The desktop's own handle is treated like null and is not stored; ReleaseDC and WindowFromDC
    // go by the kind for screen contexts.
    if (window == nullptr || IsDesktop(window)) {
        dc.kind = DcKind::Screen;
    } else {
        if (FindWindow(window) == nullptr) {
            return nullptr;
        }
        dc.kind = kind;
        dc.window = window;
    }
    return NewDc(dc);
}

extern "C" HDC WINAPI GetDC(HWND window) {
    // Each call makes a new context with default settings, which stays in the map until it is
    // released.
    return NewWindowDc(window, DcKind::Client);
}

extern "C" int WINAPI ReleaseDC(HWND window, HDC handle) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr || dc->created || dc->kind == DcKind::Paint) {
        return 0;
    }
    // The window must be the one the context was obtained for.
    bool screen = dc->kind == DcKind::Screen;
    // For a screen context null and the desktop handle are interchangeable, whichever was used to
    // get it. A window context needs exactly its own window handle.
    if (screen ? (window != nullptr && !IsDesktop(window)) : window != dc->window) {
        return 0;
    }
    State().dcs.erase(reinterpret_cast<std::uintptr_t>(handle));
    return 1;
}

extern "C" HDC WINAPI CreateCompatibleDC(HDC handle) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // The given context is only checked for existence and passes nothing on; null is accepted too.
    if (handle != nullptr && FindDc(handle) == nullptr) {
        return nullptr;
    }
    DeviceContext dc;
    dc.kind = DcKind::Memory;
    dc.created = true;
    return NewDc(dc);
}

extern "C" BOOL WINAPI DeleteDC(HDC handle) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr || !dc->created) {
        return FALSE;
    }
    // Unlinks the bitmap but does not delete it. Without this step it would still name the removed
    // context, and SelectObject would refuse it everywhere else.
    if (GdiObject* bitmap = SelectedBitmap(*dc)) {
        bitmap->selectedInto = nullptr;
    }
    State().dcs.erase(reinterpret_cast<std::uintptr_t>(handle));
    return TRUE;
}

extern "C" int WINAPI GetDeviceCaps(HDC handle, int index) {
    Guard guard(DesktopLock());
    // The handle only has to exist: the answers come from the screen configuration, so a memory
    // context reports the screen's values whatever bitmap it holds.
    if (FindDc(handle) == nullptr) {
        return 0;
    }
    const VirtualDesktop::ScreenConfig& c = State().config;
    bool palette = c.bitsPerPixel <= 8;
    switch (index) {
    case HORZRES:
        return c.width;
    case VERTRES:
        return c.height;
    case BITSPIXEL:
        return c.bitsPerPixel;
    case PLANES:
        return 1;
    case VREFRESH:
        return c.refreshRate;
    case HORZSIZE:
        // Millimetres at 96 dots per inch, with 25.4 mm per inch scaled by ten: 1920 * 254 / 960 =
        // 508. Multiplying first keeps precision; the division drops the fraction.
        return c.width * 254 / 960;
    case VERTSIZE:
        return c.height * 254 / 960;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case NUMCOLORS:
        // Above 8 bits per pixel there is no colour table to count, which is reported as -1.
        return palette ? 20 : -1;
    case RASTERCAPS:
        return RC_BITBLT | (palette ? RC_PALETTE : 0);
    case SIZEPALETTE:
        return palette ? 256 : 0;
    case NUMRESERVED:
        return palette ? 20 : 0;
    case COLORRES:
        return palette ? 18 : 24;
    default:
        return 0;
    }
}

extern "C" HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr || w->fixture || paint == nullptr) {
        return nullptr;
    }
    RECT client = ClientScreenRect(*w);
    DeviceContext dc;
    dc.kind = DcKind::Paint;
    dc.window = window;
    dc.clip = w->update;
    // The update region is in client coordinates and the clip in screen coordinates. With the
    // client area at (100, 50), an update of (0, 0)-(20, 10) becomes (100, 50)-(120, 60).
    dc.clip.Offset(client.left, client.top);
    bool erase = w->erase;
    RECT bounds = w->update.Bounds();
    // The pending state is copied and cleared before the window procedure is called below, so
    // anything it invalidates while erasing stays pending for the next paint.
    w->update.Clear();
    w->erase = false;
    ++w->paintCount;
    HDC handle = NewDc(dc);
    std::memset(paint, 0, sizeof(*paint));
    paint->hdc = handle;
    // Unlike the clip, this stays in client coordinates, and as a bounding box it can cover more
    // than the region really holds.
    paint->rcPaint = bounds;
    paint->fErase = FALSE;
    if (erase) {
        // The context must exist by now because its handle travels in the message. A result of 0
        // means the procedure did not erase, so fErase tells the painter to do it.
        paint->fErase = CallProc(*w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(handle), 0) == 0;
    }
    return handle;
}

extern "C" BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
    Guard guard(DesktopLock());
    (void)window;
    if (paint == nullptr) {
        return FALSE;
    }
    DeviceContext* dc = FindDc(paint->hdc);
    // The context is identified by the handle in the structure alone. The update region is left as
    // it is, since BeginPaint has already consumed it.
    if (dc == nullptr || dc->kind != DcKind::Paint) {
        return FALSE;
    }
    State().dcs.erase(reinterpret_cast<std::uintptr_t>(paint->hdc));
    return TRUE;
}

extern "C" HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    GdiObject* o = FindAnyObject(object);
    // Null is also the failure result, so a caller that restores the previous object later should
    // check for it.
    if (dc == nullptr || o == nullptr) {
        return nullptr;
    }
    HGDIOBJ previous = nullptr;
    switch (o->kind) {
    case ObjectKind::Bitmap: {
        if (dc->kind != DcKind::Memory) {
            return nullptr;
        }
        // One DC at a time, and only monochrome or display-depth bitmaps.
        if (o->selectedInto != nullptr && o->selectedInto != handle && !o->stock) {
            return nullptr;
        }
        if (o->surface.bitsPerPixel != 1 &&
            o->surface.bitsPerPixel != State().screen.bitsPerPixel) {
            return nullptr;
        }
        previous = dc->bitmap;
        // The old link is cut before the new one is set. In the other order, selecting the bitmap
        // already held would end with selectedInto null while the context still uses it.
        if (GdiObject* old = SelectedBitmap(*dc)) {
            old->selectedInto = nullptr;
        }
        dc->bitmap = object;
        if (!o->stock) {
            o->selectedInto = handle;
        }
        return previous;
    }
    case ObjectKind::Brush:
        // Brushes, pens and fonts carry no back link, so one object can be selected into several
        // contexts of any kind.
        return std::exchange(dc->brush, object);
    case ObjectKind::Pen:
        return std::exchange(dc->pen, object);
    case ObjectKind::Font:
        return std::exchange(dc->font, object);
    default:
        return nullptr; // palettes go through SelectPalette
    }
}

// The text and background colours: the previous value on a change, CLR_INVALID for an unknown
// device context.
static COLORREF SetDcColor(HDC handle, COLORREF DeviceContext::*field, COLORREF color) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    COLORREF previous = dc->*field;
    // Drops the top byte: 0x02FF8040 is stored as 0xFF8040. Stored colours therefore never equal
    // CLR_INVALID, which keeps the error result distinct.
    dc->*field = color & 0xFFFFFF;
    return previous;
}

static COLORREF GetDcColor(HDC handle, COLORREF DeviceContext::*field) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    return dc != nullptr ? dc->*field : CLR_INVALID;
}

extern "C" COLORREF WINAPI SetTextColor(HDC handle, COLORREF color) {
    // The member pointer picks the field, so text and background colours share one lookup and one
    // masking rule.
    return SetDcColor(handle, &DeviceContext::textColor, color);
}

extern "C" COLORREF WINAPI GetTextColor(HDC handle) {
    return GetDcColor(handle, &DeviceContext::textColor);
}

extern "C" COLORREF WINAPI SetBkColor(HDC handle, COLORREF color) {
    return SetDcColor(handle, &DeviceContext::bkColor, color);
}

extern "C" int WINAPI SetBkMode(HDC handle, int mode) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    // Other modes are refused and leave the current one in place; 0 is neither of the two modes,
    // so it can signal failure.
    if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

extern "C" HWND WINAPI WindowFromDC(HDC handle) {
    Guard guard(DesktopLock());
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr || dc->kind == DcKind::Memory) {
        return nullptr;
    }
    // A screen context stores no window, so the desktop's handle is supplied here even if the
    // context was obtained with null.
    return dc->kind == DcKind::Screen ? DesktopHandle() : dc->window;
}

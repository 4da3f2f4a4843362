// Windows of the virtual desktop: classes, creating and destroying windows, showing them, their
// geometry (window and client rectangles, owners and parents), window data, system metrics, and
// the fixture windows that stand for other applications. The Z order is in ZOrder.cpp, the map of
// which window shows each pixel and the repainting in ScreenMap.cpp.
#include "win32/DesktopState.h"

#include <algorithm>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Returns a pointer that the window map still owns, or null for a handle not in the map. The
// pointer dies when DestroyTree erases the entry, so code that has run a window procedure looks
// the handle up again.
Window* FindWindow(HWND handle) {
    auto it = State().windows.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == State().windows.end() ? nullptr : it->second.get();
}

bool IsDesktop(HWND handle) {
    return reinterpret_cast<std::uintptr_t>(handle) == DesktopWindowValue;
}

HWND DesktopHandle() {
    return reinterpret_cast<HWND>(DesktopWindowValue);
}

// Gives the width of the frame on each side, not a position. WS_CAPTION alone yields {1, 21, 1,
// 1}; with WS_THICKFRAME added it is {4, 24, 4, 4}.
RECT FrameInsets(DWORD style) {
    int border = 0;
    if (style & WS_THICKFRAME) {
        border = 4;
    } else if (style & (WS_BORDER | WS_DLGFRAME)) {
        border = 1;
    }
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together. A plain nonzero test would give
    // a caption to a window that has just a border.
    int caption = ((style & WS_CAPTION) == WS_CAPTION) ? 20 : 0;
    return RECT{border, border + caption, border, border};
}

// Calls ClientScreenRect for the parent, which calls back here, so the pair climbs to the
// top-level window. A child's stored rect is relative to its parent's client area: with a client
// origin of (101, 121), a child at (10, 10) lands at (111, 131).
RECT WindowScreenRect(const Window& w) {
    if (w.parent == nullptr) {
        return w.rect;
    }
    Window* parent = FindWindow(w.parent);
    if (parent == nullptr) {
        return w.rect;
    }
    RECT client = ClientScreenRect(*parent);
    return Offset(w.rect, client.left, client.top);
}

RECT ClientScreenRect(const Window& w) {
    RECT r = WindowScreenRect(w);
    RECT in = FrameInsets(w.style);
    RECT c = {r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
    // A window smaller than its frame would get a negative client size. With top 0, bottom 10 and
    // a thick frame with caption, the client runs from 24 to 6, so bottom is raised to 24 and the
    // height is 0.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

// A window counts as shown when WS_VISIBLE is set on it and on its whole parent chain. A missing
// parent makes it hidden; the owner plays no part.
bool IsShown(const Window& w) {
    if (!(w.style & WS_VISIBLE)) {
        return false;
    }
    if (w.parent == nullptr) {
        return true;
    }
    Window* parent = FindWindow(w.parent);
    return parent != nullptr && IsShown(*parent);
}

// Follows parent links and not owner links. If a parent handle is no longer known, the last window
// reached is returned.
Window* TopLevelAncestor(Window& w) {
    Window* current = &w;
    while (current->parent != nullptr) {
        Window* parent = FindWindow(current->parent);
        if (parent == nullptr) {
            break;
        }
        current = parent;
    }
    return current;
}

static WindowClass* FindClass(LPCWSTR name, HINSTANCE instance) {
    std::uintptr_t value = reinterpret_cast<std::uintptr_t>(name);
    for (auto& cls : State().classes) {
        // A pointer value below 0x10000 is an atom, as made by MAKEINTATOM, and must not be read
        // as text. The instance has to match too, so two modules can use the same name.
        bool sameName = value < 0x10000 ? cls->atom == value : cls->name == name;
        if (sameName && cls->instance == instance) {
            return cls.get();
        }
    }
    return nullptr;
}

static int WindowsOfClass(const WindowClass& cls) {
    int count = 0;
    for (auto& [value, w] : State().windows) {
        if (!w->fixture && w->className == cls.name && w->classInstance == cls.instance) {
            ++count;
        }
    }
    return count;
}

// Input for InsertWindow. The callers set at most one of parent and owner; with a parent, rect is
// relative to its client area, otherwise to the screen.
struct NewWindow {
    DWORD exStyle = 0;
    DWORD style = 0;
    RECT rect = {0, 0, 0, 0};
    HWND parent = nullptr;
    HWND owner = nullptr;
    DWORD thread = 0;
    DWORD process = 0;
};

// Registers the window and puts it above its siblings or, for a top-level window, at the top of
// its band. A non-null parent must exist, since its record is used without a test.
static Window& InsertWindow(const NewWindow& request) {
    Desktop& d = State();
    auto w = std::make_unique<Window>();
    w->handle = reinterpret_cast<HWND>(NewHandleValue());
    w->exStyle = request.exStyle;
    // The window starts hidden whatever was asked for, so creation messages run before anything
    // appears. The callers set WS_VISIBLE again when the window is ready.
    w->style = request.style & ~static_cast<DWORD>(WS_VISIBLE);
    w->parent = request.parent;
    w->owner = request.owner;
    w->rect = request.rect;
    w->thread = request.thread;
    w->process = request.process;
    Window& ref = *w;
    d.windows[reinterpret_cast<std::uintptr_t>(w->handle)] = std::move(w);
    if (ref.parent != nullptr) {
        Window* parent = FindWindow(ref.parent);
        parent->children.insert(parent->children.begin(), ref.handle);
    } else {
        bool topmost = (ref.exStyle & WS_EX_TOPMOST) != 0;
        d.topLevel.insert(d.topLevel.begin() + static_cast<std::ptrdiff_t>(BandTop(topmost)),
                          ref.handle);
    }
    return ref;
}

// The bit is set before the refresh so that the window counts as shown when its area is worked out
// anew. Activate then leaves children and WS_EX_NOACTIVATE windows alone.
static void ShowNew(Window& w) {
    w.style |= WS_VISIBLE;
    RefreshScreenArea(WindowScreenRect(w));
    Activate(w);
}

// Destroys a window, its owned windows and its children; sends WM_DESTROY and WM_NCDESTROY to
// own windows.
static void DestroyTree(HWND handle, bool notify) {
    Desktop& d = State();
    Window* w = FindWindow(handle);
    // A procedure may ask to destroy the same window again while it handles WM_DESTROY. The
    // destroying mark turns that nested call into a no-op.
    if (w == nullptr || w->destroying) {
        return;
    }
    w->destroying = true;
    // The family is a copy, so the top-level list may shrink during the loop. For a top-level
    // window it includes the window itself, which is why that handle is skipped.
    for (HWND owned : OwnedFamily(handle)) {
        if (owned != handle) {
            DestroyTree(owned, notify);
        }
    }
    w = FindWindow(handle);
    if (w == nullptr) {
        return;
    }
    // Hiding comes first so that the refresh uncovers what lies behind, and while the parent chain
    // is intact for the screen rectangle.
    if (w->style & WS_VISIBLE) {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        RefreshScreenArea(WindowScreenRect(*w));
    }
    // Must run while the record is still in the map, because the owner, the preferred successor,
    // is read from it.
    ChooseNextForeground(handle);
    if (d.capture == handle) {
        d.capture = nullptr;
        d.captureThread = 0;
    }
    // WM_DESTROY goes out before the children are destroyed and WM_NCDESTROY after, so a procedure
    // can still reach its children in the first and not in the second.
    if (notify && !w->fixture) {
        CallProc(*w, WM_DESTROY, 0, 0);
    }
    // Copied because each destroyed child removes itself from the parent's own list.
    std::vector<HWND> children = w->children;
    for (HWND child : children) {
        DestroyTree(child, notify);
    }
    w = FindWindow(handle);
    if (w == nullptr) {
        return;
    }
    if (notify && !w->fixture) {
        CallProc(*w, WM_NCDESTROY, 0, 0);
    }
    if (w->parent != nullptr) {
        if (Window* parent = FindWindow(w->parent)) {
            RemoveFrom(parent->children, handle);
        }
    } else {
        RemoveFrom(d.topLevel, handle);
    }
    d.windows.erase(reinterpret_cast<std::uintptr_t>(handle));
}

// Drops the records without sending any message. Foreground and capture are cleared too, otherwise
// they would name windows that no longer exist.
void DestroyAllWindows() {
    Desktop& d = State();
    d.windows.clear();
    d.topLevel.clear();
    d.classes.clear();
    d.foreground = nullptr;
    d.capture = nullptr;
    d.captureThread = 0;
}

} // namespace ZelWin32Internal

// ---- Fixture windows (test control) ----

namespace VirtualDesktop {

// The fixture's rectangle is in screen coordinates even for a child. No creation message is sent,
// and a visible fixture is shown without taking the foreground.
HWND CreateFixtureWindow(const FixtureWindow& fixture) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    NewWindow request;
    request.exStyle = fixture.exStyle;
    request.style = fixture.style;
    request.rect = fixture.rect;
    request.thread = FixtureThread(fixture.application);
    request.process = OwnProcessId + 0x1000 + static_cast<DWORD>(fixture.application);
    if (fixture.style & WS_CHILD) {
        Window* parent = FindWindow(fixture.parent);
        if (parent != nullptr) {
            RECT client = ClientScreenRect(*parent);
            request.parent = parent->handle;
            // Turns screen coordinates into the stored form: with the client origin at x 101, a
            // left edge of 111 becomes 10. WindowScreenRect adds the 101 back.
            request.rect = Offset(fixture.rect, -client.left, -client.top);
        }
    } else if (Window* owner = FindWindow(fixture.owner)) {
        request.owner = TopLevelAncestor(*owner)->handle;
    }
    Window& w = InsertWindow(request);
    w.fixture = true;
    w.seed = fixture.seed;
    w.classCursor = StockCursor(fixture.cursor);
    if (fixture.style & WS_VISIBLE) {
        w.style |= WS_VISIBLE;
        RefreshScreenArea(WindowScreenRect(w));
    }
    return w.handle;
}

void DestroyFixtureWindow(HWND window) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w != nullptr && w->fixture) {
        DestroyTree(window, true);
    }
}

// Unsigned arithmetic makes negative coordinates wrap instead of overflowing, and the mask keeps
// the low byte. Seed 1 at (2, 3) gives red 6 + 47 = 53, green 15 + 101 = 116, blue 1 + 13 = 14.
COLORREF FixtureColor(int seed, int x, int y) {
    unsigned s = static_cast<unsigned>(seed);
    unsigned ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
    return RGB((ux * 3 + s * 47) & 0xFF, (uy * 5 + s * 101) & 0xFF, ((ux ^ uy) + s * 13) & 0xFF);
}

int PaintCount(HWND window) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    return w != nullptr ? w->paintCount : 0;
}

// The window itself becomes the foreground, even a child, while its top-level ancestor is what
// rises in the Z order. An unknown handle clears the foreground. The conditions of Activate are
// not applied here.
void SetForeground(HWND window) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        State().foreground = nullptr;
        return;
    }
    Window* top = TopLevelAncestor(*w);
    State().foreground = window;
    BringToTop(*top);
}

} // namespace VirtualDesktop

extern "C" ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr ||
        reinterpret_cast<std::uintptr_t>(wc->lpszClassName) < 0x10000) {
        return 0;
    }
    if (FindClass(wc->lpszClassName, wc->hInstance) != nullptr) {
        return 0;
    }
    auto cls = std::make_unique<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->instance = wc->hInstance;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    cls->atom = State().nextAtom++;
    ATOM atom = cls->atom;
    State().classes.push_back(std::move(cls));
    return atom;
}

// The zeroed structure leaves the small icon null. Null has to be caught here because the fields
// are read before RegisterClassExW can test anything.
extern "C" ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
    if (wc == nullptr) {
        return 0;
    }
    WNDCLASSEXW ex = {};
    ex.cbSize = sizeof(ex);
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassExW(&ex);
}

extern "C" BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // Null would pass as atom 0 in FindClass.
    if (className == nullptr) {
        return FALSE;
    }
    WindowClass* cls = FindClass(className, instance);
    // A class whose windows still exist cannot go.
    if (cls == nullptr || WindowsOfClass(*cls) > 0) {
        return FALSE;
    }
    auto& classes = State().classes;
    classes.erase(
        std::remove_if(classes.begin(), classes.end(),
                       [cls](const std::unique_ptr<WindowClass>& c) { return c.get() == cls; }),
        classes.end());
    return TRUE;
}

// Inserts a hidden window, sends it WM_NCCREATE and WM_CREATE and shows it last. Returns null if
// the class or parent is unknown or a message refuses.
extern "C" HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                       DWORD style, int x, int y, int width, int height,
                                       HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    WindowClass* cls = className != nullptr ? FindClass(className, instance) : nullptr;
    if (cls == nullptr) {
        return nullptr;
    }
    // An overlapped window always has a caption and a border.
    if (!(style & (WS_CHILD | WS_POPUP))) {
        style |= WS_CAPTION | WS_CLIPSIBLINGS;
    }
    // CW_USEDEFAULT in x decides for both coordinates, so y is replaced whatever it held; width
    // does the same for height.
    if (x == CW_USEDEFAULT) {
        x = 100;
        y = 100;
    }
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    NewWindow request;
    request.exStyle = exStyle;
    request.style = style;
    // A negative width or height becomes 0: x 50 and width -5 give a right edge of 50.
    request.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    request.thread = CurrentThread();
    request.process = OwnProcessId;
    // A child needs a parent. When that is the desktop, request.parent stays null and the window
    // joins the top-level list, so WS_CHILD does not imply a stored parent.
    if (style & WS_CHILD) {
        if (parent == nullptr) {
            return nullptr;
        }
        if (!IsDesktop(parent)) {
            if (FindWindow(parent) == nullptr) {
                return nullptr;
            }
            request.parent = parent;
        }
    } else if (parent != nullptr && !IsDesktop(parent)) {
        Window* owner = FindWindow(parent);
        if (owner == nullptr) {
            return nullptr;
        }
        request.owner = TopLevelAncestor(*owner)->handle;
    }
    Window& w = InsertWindow(request);
    // The window gets its own copy of the class data before the first message, which needs proc.
    // Changing proc later through SetWindowLongPtrW leaves the class as it was.
    w.className = cls->name;
    w.classInstance = cls->instance;
    w.proc = cls->proc;
    w.background = cls->background;
    w.classCursor = cls->cursor;
    w.instance = instance;
    w.id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    HWND handle = w.handle;
    // Follows the member order of CREATESTRUCTW, height before width and y before x. It lives on
    // the stack, so a procedure must not keep the pointer.
    CREATESTRUCTW create = {
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    // WM_NCCREATE refuses with 0, WM_CREATE with -1. The handle is looked up between them because
    // the first may have destroyed the window; then WM_CREATE is skipped and the lookup below
    // leads to null.
    if (!CallProc(w, WM_NCCREATE, 0, createParam) ||
        (FindWindow(handle) != nullptr &&
         CallProc(*FindWindow(handle), WM_CREATE, 0, createParam) == -1)) {
        DestroyTree(handle, true);
        return nullptr;
    }
    Window* created = FindWindow(handle);
    if (created == nullptr) {
        return nullptr;
    }
    if (style & WS_VISIBLE) {
        ShowNew(*created);
    }
    return handle;
}

extern "C" BOOL WINAPI DestroyWindow(HWND window) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    // Only the thread that made a window can destroy it.
    if (w == nullptr || w->fixture || w->thread != CurrentThread()) {
        return FALSE;
    }
    DestroyTree(window, true);
    return TRUE;
}

// Returns whether the window was visible before, not success: showing a hidden window yields
// FALSE.
extern "C" BOOL WINAPI ShowWindow(HWND window, int command) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return FALSE;
    }
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        if (wasVisible) {
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
            RefreshScreenArea(WindowScreenRect(*w));
            ChooseNextForeground(window);
        }
        return wasVisible ? TRUE : FALSE;
    }
    if (!wasVisible) {
        w->style |= WS_VISIBLE;
        RefreshScreenArea(WindowScreenRect(*w));
    }
    // SW_SHOWNA and SW_SHOWNOACTIVATE show the window but leave the foreground and the Z order
    // alone.
    bool activate = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_RESTORE ||
                    command == SW_SHOWMAXIMIZED;
    if (activate) {
        Activate(*w);
    }
    return wasVisible ? TRUE : FALSE;
}

// The rectangle `of` gives for a window, the screen's bounds for the desktop window.
static BOOL PutWindowRect(HWND window, LPRECT rect, RECT (*of)(const Window&)) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (rect == nullptr) {
        return FALSE;
    }
    if (IsDesktop(window)) {
        *rect = ScreenBounds();
        return TRUE;
    }
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return FALSE;
    }
    *rect = of(*w);
    return TRUE;
}

// The client area's size, with its upper left corner at (0, 0).
static RECT ClientSizeRect(const Window& w) {
    // A captioned 640 by 480 window with a thin border gives (0, 0, 638, 458).
    RECT c = ClientScreenRect(w);
    return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

extern "C" BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    return PutWindowRect(window, rect, WindowScreenRect);
}

extern "C" BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    return PutWindowRect(window, rect, ClientSizeRect);
}

static bool ClientOrigin(HWND window, POINT& origin) {
    if (IsDesktop(window)) {
        origin = POINT{0, 0};
        return true;
    }
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return false;
    }
    RECT c = ClientScreenRect(*w);
    origin = POINT{c.left, c.top};
    return true;
}

extern "C" BOOL WINAPI ClientToScreen(HWND window, LPPOINT point) {
    Guard guard(DesktopLock());
    POINT origin;
    if (point == nullptr || !ClientOrigin(window, origin)) {
        return FALSE;
    }
    // With an origin of (101, 121), client point (5, 5) becomes (106, 126); ScreenToClient does
    // the reverse.
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

extern "C" BOOL WINAPI ScreenToClient(HWND window, LPPOINT point) {
    Guard guard(DesktopLock());
    POINT origin;
    if (point == nullptr || !ClientOrigin(window, origin)) {
        return FALSE;
    }
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

extern "C" HWND WINAPI GetDesktopWindow(void) {
    return DesktopHandle();
}

extern "C" HWND WINAPI GetParent(HWND window) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return nullptr;
    }
    // A child placed directly on the desktop has no stored parent, so the desktop handle is given
    // instead.
    if (w->style & WS_CHILD) {
        return w->parent != nullptr ? w->parent : DesktopHandle();
    }
    if (w->style & WS_POPUP) {
        return w->owner;
    }
    return nullptr;
}

// Climbs parent links, so grandchildren count, a window is not its own child, and owned windows do
// not count.
extern "C" BOOL WINAPI IsChild(HWND parent, HWND window) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    while (w != nullptr && (w->style & WS_CHILD) && w->parent != nullptr) {
        if (w->parent == parent) {
            return TRUE;
        }
        w = FindWindow(w->parent);
    }
    return FALSE;
}

extern "C" BOOL WINAPI IsWindow(HWND window) {
    Guard guard(DesktopLock());
    return (IsDesktop(window) || FindWindow(window) != nullptr) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI IsWindowVisible(HWND window) {
    Guard guard(DesktopLock());
    if (IsDesktop(window)) {
        return TRUE;
    }
    Window* w = FindWindow(window);
    return (w != nullptr && IsShown(*w)) ? TRUE : FALSE;
}

extern "C" LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return 0;
    }
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->owner);
    case GWLP_ID:
        return w->id;
    case GWLP_USERDATA:
        return w->userData;
    default:
        return 0;
    }
}

extern "C" LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return 0;
    }
    // Reads the old value before it is overwritten. This takes the desktop lock a second time on
    // the same thread, so the lock has to be recursive.
    LONG_PTR old = GetWindowLongPtrW(window, index);
    switch (index) {
    case GWL_STYLE:
        // Storing a style draws nothing; a changed frame is drawn when SetWindowPos gets
        // SWP_FRAMECHANGED.
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_ID:
        w->id = value;
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    default:
        return 0;
    }
    return old;
}

// Keeps the low 32 bits. A style with WS_POPUP, the top bit, therefore comes back negative;
// pointers need GetWindowLongPtrW where they are 64 bits wide.
extern "C" LONG WINAPI GetWindowLongW(HWND window, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

extern "C" LONG WINAPI SetWindowLongW(HWND window, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

// The screen size is read from the desktop's state at each call; the cursor size is fixed, and an
// index without a case gives 0.
extern "C" int WINAPI GetSystemMetrics(int index) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    switch (index) {
    case SM_CXSCREEN:
        return State().screen.width;
    case SM_CYSCREEN:
        return State().screen.height;
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    default:
        return 0;
    }
}

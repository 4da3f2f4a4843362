// Window manager of the virtual desktop: classes, windows, Z order, owners and parents,
// visibility, the map of which window shows each screen pixel, and repainting of what changes
// hands. There is no compositor: pixels that a window uncovers are repainted by the window that
// now shows them (the desktop and fixture windows at once, own windows through WM_PAINT), all
// other pixels keep whatever was drawn on them.
#include "win32/DesktopState.h"

#include <algorithm>
#include <map>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

static constexpr COLORREF BorderColor = RGB(100, 100, 100);
static constexpr COLORREF CaptionColor = RGB(0, 84, 166);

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

static std::uint32_t HandleValue(HWND handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

RECT FrameInsets(DWORD style) {
    int border = 0;
    if (style & WS_THICKFRAME) {
        border = 4;
    } else if (style & (WS_BORDER | WS_DLGFRAME)) {
        border = 1;
    }
    int caption = ((style & WS_CAPTION) == WS_CAPTION) ? 20 : 0;
    return RECT{border, border + caption, border, border};
}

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
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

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

static RECT ScreenBounds() {
    return RECT{0, 0, State().screen.width, State().screen.height};
}

static void FillMap(const Window& w, const RECT& clip) {
    if (!(w.style & WS_VISIBLE)) {
        return;
    }
    RECT r = Intersect(WindowScreenRect(w), clip);
    if (RectEmpty(r)) {
        return;
    }
    Desktop& d = State();
    std::uint32_t value = HandleValue(w.handle);
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = d.ownerMap.data() + static_cast<std::size_t>(y) * d.screen.width;
        std::fill(row + r.left, row + r.right, value);
    }
    RECT childClip = Intersect(ClientScreenRect(w), r);
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
        if (Window* child = FindWindow(*it)) {
            FillMap(*child, childClip);
        }
    }
}

// Paints a rectangle of the screen directly, for the desktop and non-client areas.
static void FillScreen(const RECT& rect, COLORREF color) {
    Desktop& d = State();
    RECT r = Intersect(rect, ScreenBounds());
    std::uint32_t raw = ColorToRaw(color, d.screen.bitsPerPixel);
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            d.screen.Set(x, y, raw);
        }
    }
}

void PaintFixturePixels(Window& w, const Region& screenRegion) {
    Desktop& d = State();
    RECT wr = WindowScreenRect(w);
    std::uint32_t value = HandleValue(w.handle);
    for (const RECT& rect : screenRegion.Rects()) {
        RECT r = Intersect(rect, ScreenBounds());
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (d.ownerMap[static_cast<std::size_t>(y) * d.screen.width + x] == value) {
                    COLORREF c = VirtualDesktop::FixtureColor(w.seed, x - wr.left, y - wr.top);
                    d.screen.Set(x, y, ColorToRaw(c, d.screen.bitsPerPixel));
                }
            }
        }
    }
    ++w.paintCount;
}

static void PaintNonClient(Window& w, const RECT& piece) {
    RECT wr = WindowScreenRect(w);
    RECT in = FrameInsets(w.style);
    FillScreen(piece, BorderColor);
    if (in.top > in.left) {
        RECT caption = {wr.left + in.left, wr.top + in.left, wr.right - in.right, wr.top + in.top};
        FillScreen(Intersect(piece, caption), CaptionColor);
    }
}

// Repaints screen pixels now shown by `owner`.
static void PaintOwnerArea(std::uint32_t owner, const Region& area, bool nonClientToo) {
    if (area.Empty()) {
        return;
    }
    if (owner == 0) {
        for (const RECT& r : area.Rects()) {
            FillScreen(r, State().desktopColor);
        }
        return;
    }
    Window* w = FindWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(owner)));
    if (w == nullptr) {
        return;
    }
    if (w->fixture) {
        PaintFixturePixels(*w, area);
        return;
    }
    RECT client = ClientScreenRect(*w);
    for (const RECT& r : area.Rects()) {
        if (nonClientToo) {
            Region outside;
            outside.Add(r);
            outside.Subtract(client);
            for (const RECT& piece : outside.Rects()) {
                PaintNonClient(*w, piece);
            }
        }
        RECT inside = Intersect(r, client);
        if (!RectEmpty(inside)) {
            w->update.Add(Offset(inside, -client.left, -client.top));
            w->erase = true;
            QueueOf(w->thread).fresh = true;
        }
    }
}

// Collects, per owner, the pixels of `area` for which `select` holds, as rectangles.
template <typename Select>
static std::map<std::uint32_t, Region> CollectRuns(const RECT& area, Select select) {
    Desktop& d = State();
    std::map<std::uint32_t, std::vector<RECT>> rects;
    // Open runs of the previous row per owner: (left, right) -> index into rects[owner].
    std::map<std::uint32_t, std::map<std::pair<int, int>, std::size_t>> open;
    for (int y = area.top; y < area.bottom; ++y) {
        std::map<std::uint32_t, std::map<std::pair<int, int>, std::size_t>> next;
        const std::uint32_t* row = d.ownerMap.data() + static_cast<std::size_t>(y) * d.screen.width;
        int x = area.left;
        while (x < area.right) {
            if (!select(x, y)) {
                ++x;
                continue;
            }
            std::uint32_t owner = row[x];
            int start = x;
            while (x < area.right && row[x] == owner && select(x, y)) {
                ++x;
            }
            std::vector<RECT>& list = rects[owner];
            auto& previous = open[owner];
            auto found = previous.find({start, x});
            std::size_t index;
            if (found != previous.end() && list[found->second].bottom == y) {
                index = found->second;
                list[index].bottom = y + 1;
            } else {
                index = list.size();
                list.push_back(RECT{start, y, x, y + 1});
            }
            next[owner][{start, x}] = index;
        }
        open.swap(next);
    }
    std::map<std::uint32_t, Region> regions;
    for (auto& [owner, list] : rects) {
        Region& region = regions[owner];
        for (const RECT& r : list) {
            region.Add(r);
        }
    }
    return regions;
}

static void UpdateMap(const RECT& area) {
    Desktop& d = State();
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint32_t* row = d.ownerMap.data() + static_cast<std::size_t>(y) * d.screen.width;
        std::fill(row + area.left, row + area.right, 0u);
    }
    for (auto it = d.topLevel.rbegin(); it != d.topLevel.rend(); ++it) {
        if (Window* w = FindWindow(*it)) {
            FillMap(*w, area);
        }
    }
}

static void RefreshArea(const RECT& screenRect, bool paint) {
    Desktop& d = State();
    RECT area = Intersect(screenRect, ScreenBounds());
    if (RectEmpty(area)) {
        return;
    }
    int areaWidth = area.right - area.left;
    std::vector<std::uint32_t> before(static_cast<std::size_t>(areaWidth) *
                                      (area.bottom - area.top));
    for (int y = area.top; y < area.bottom; ++y) {
        const std::uint32_t* row = d.ownerMap.data() + static_cast<std::size_t>(y) * d.screen.width;
        std::copy(row + area.left, row + area.right,
                  before.begin() + static_cast<std::size_t>(y - area.top) * areaWidth);
    }
    UpdateMap(area);
    if (!paint) {
        return;
    }
    auto changed = [&](int x, int y) {
        return d.ownerMap[static_cast<std::size_t>(y) * d.screen.width + x] !=
               before[static_cast<std::size_t>(y - area.top) * areaWidth + (x - area.left)];
    };
    for (auto& [owner, region] : CollectRuns(area, changed)) {
        PaintOwnerArea(owner, region, true);
    }
}

void RefreshScreenArea(const RECT& screenRect) {
    RefreshArea(screenRect, true);
}

void RepaintWindow(Window& w, bool nonClientToo) {
    if (!IsShown(w)) {
        return;
    }
    Desktop& d = State();
    RECT area = Intersect(WindowScreenRect(w), ScreenBounds());
    if (RectEmpty(area)) {
        return;
    }
    std::uint32_t value = HandleValue(w.handle);
    auto mine = [&](int x, int y) {
        return d.ownerMap[static_cast<std::size_t>(y) * d.screen.width + x] == value;
    };
    for (auto& [owner, region] : CollectRuns(area, mine)) {
        PaintOwnerArea(owner, region, nonClientToo);
    }
}

void InvalidateClient(Window& w, const RECT* clientRect, bool erase) {
    if (!IsShown(w)) {
        return;
    }
    RECT client = ClientScreenRect(w);
    RECT whole = {0, 0, client.right - client.left, client.bottom - client.top};
    RECT r = clientRect != nullptr ? Intersect(*clientRect, whole) : whole;
    if (RectEmpty(r)) {
        return;
    }
    if (w.fixture) {
        Region region;
        region.Add(Offset(r, client.left, client.top));
        PaintFixturePixels(w, region);
        return;
    }
    w.update.Add(r);
    w.erase = w.erase || erase;
    QueueOf(w.thread).fresh = true;
}

static bool IsEnabledAndShown(const Window& w) {
    return IsShown(w) && !(w.style & WS_DISABLED);
}

HWND TopWindowAt(POINT p) {
    Desktop& d = State();
    if (d.screen.Contains(p.x, p.y)) {
        std::uint32_t value = d.ownerMap[static_cast<std::size_t>(p.y) * d.screen.width + p.x];
        HWND h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
        Window* w = value != 0 ? FindWindow(h) : nullptr;
        // A disabled child passes the point to its parent.
        while (w != nullptr && !IsEnabledAndShown(*w) && w->parent != nullptr) {
            w = FindWindow(w->parent);
        }
        return w != nullptr ? w->handle : DesktopHandle();
    }
    for (HWND h : d.topLevel) {
        Window* w = FindWindow(h);
        RECT r = w != nullptr ? WindowScreenRect(*w) : RECT{0, 0, 0, 0};
        if (w != nullptr && IsShown(*w) && p.x >= r.left && p.x < r.right && p.y >= r.top &&
            p.y < r.bottom) {
            return h;
        }
    }
    return DesktopHandle();
}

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

// Position in the top-level list at which a window of the band goes to the top.
static std::size_t BandTop(bool topmost) {
    Desktop& d = State();
    if (topmost) {
        return 0;
    }
    std::size_t i = 0;
    while (i < d.topLevel.size()) {
        Window* w = FindWindow(d.topLevel[i]);
        if (w == nullptr || !(w->exStyle & WS_EX_TOPMOST)) {
            break;
        }
        ++i;
    }
    return i;
}

static void RemoveFrom(std::vector<HWND>& list, HWND h) {
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

// The window and the top-level windows it owns, directly or not, in their Z order, top first.
static std::vector<HWND> OwnedFamily(HWND root) {
    std::vector<HWND> family = {root};
    bool grew = true;
    while (grew) {
        grew = false;
        for (HWND h : State().topLevel) {
            Window* w = FindWindow(h);
            if (w != nullptr && w->owner != nullptr &&
                std::find(family.begin(), family.end(), h) == family.end() &&
                std::find(family.begin(), family.end(), w->owner) != family.end()) {
                family.push_back(h);
                grew = true;
            }
        }
    }
    std::vector<HWND> ordered;
    for (HWND h : State().topLevel) {
        if (std::find(family.begin(), family.end(), h) != family.end()) {
            ordered.push_back(h);
        }
    }
    return ordered;
}

void BringToTop(Window& w) {
    Desktop& d = State();
    RECT area = WindowScreenRect(w);
    if (w.parent != nullptr) {
        if (Window* parent = FindWindow(w.parent)) {
            RemoveFrom(parent->children, w.handle);
            parent->children.insert(parent->children.begin(), w.handle);
        }
        RefreshScreenArea(area);
        return;
    }
    std::vector<HWND> family = OwnedFamily(w.handle);
    for (HWND h : family) {
        RemoveFrom(d.topLevel, h);
    }
    // The window first, then its owned windows above it, keeping their order.
    std::vector<HWND> order = {w.handle};
    for (auto it = family.rbegin(); it != family.rend(); ++it) {
        if (*it != w.handle) {
            order.push_back(*it);
        }
    }
    for (HWND h : order) {
        Window* member = FindWindow(h);
        bool topmost = member != nullptr && (member->exStyle & WS_EX_TOPMOST);
        d.topLevel.insert(d.topLevel.begin() + static_cast<std::ptrdiff_t>(BandTop(topmost)), h);
        if (member != nullptr) {
            area = UnionBounds(area, WindowScreenRect(*member));
        }
    }
    RefreshScreenArea(area);
}

static bool CanActivate(const Window& w) {
    return w.parent == nullptr && !(w.style & WS_CHILD) && !(w.exStyle & WS_EX_NOACTIVATE);
}

void Activate(Window& w) {
    if (!CanActivate(w)) {
        return;
    }
    State().foreground = w.handle;
    BringToTop(w);
}

// After the foreground window goes away: its owner if shown, else the next shown window that
// can be active.
static void ChooseNextForeground(HWND leaving) {
    Desktop& d = State();
    if (d.foreground != leaving) {
        return;
    }
    d.foreground = nullptr;
    Window* w = FindWindow(leaving);
    if (w != nullptr && w->owner != nullptr) {
        Window* owner = FindWindow(w->owner);
        if (owner != nullptr && IsShown(*owner)) {
            d.foreground = owner->handle;
            return;
        }
    }
    for (HWND h : d.topLevel) {
        Window* candidate = FindWindow(h);
        if (h != leaving && candidate != nullptr && IsShown(*candidate) &&
            CanActivate(*candidate)) {
            d.foreground = h;
            return;
        }
    }
}

static WindowClass* FindClass(LPCWSTR name, HINSTANCE instance) {
    std::uintptr_t value = reinterpret_cast<std::uintptr_t>(name);
    for (auto& cls : State().classes) {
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

struct NewWindow {
    DWORD exStyle = 0;
    DWORD style = 0;
    RECT rect = {0, 0, 0, 0};
    HWND parent = nullptr;
    HWND owner = nullptr;
    DWORD thread = 0;
    DWORD process = 0;
};

static Window& InsertWindow(const NewWindow& request) {
    Desktop& d = State();
    auto w = std::make_unique<Window>();
    w->handle = reinterpret_cast<HWND>(NewHandleValue());
    w->exStyle = request.exStyle;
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
    if (w == nullptr || w->destroying) {
        return;
    }
    w->destroying = true;
    for (HWND owned : OwnedFamily(handle)) {
        if (owned != handle) {
            DestroyTree(owned, notify);
        }
    }
    w = FindWindow(handle);
    if (w == nullptr) {
        return;
    }
    if (w->style & WS_VISIBLE) {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        RefreshScreenArea(WindowScreenRect(*w));
    }
    ChooseNextForeground(handle);
    if (d.capture == handle) {
        d.capture = nullptr;
        d.captureThread = 0;
    }
    if (notify && !w->fixture) {
        CallProc(*w, WM_DESTROY, 0, 0);
    }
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

// ---- Classes ----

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

// ---- Windows ----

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
    request.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    request.thread = CurrentThread();
    request.process = OwnProcessId;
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
    w.className = cls->name;
    w.classInstance = cls->instance;
    w.proc = cls->proc;
    w.background = cls->background;
    w.classCursor = cls->cursor;
    w.instance = instance;
    w.id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    HWND handle = w.handle;
    CREATESTRUCTW create = {
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    LPARAM createParam = reinterpret_cast<LPARAM>(&create);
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
    bool activate = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_RESTORE ||
                    command == SW_SHOWMAXIMIZED;
    if (activate) {
        Activate(*w);
    }
    return wasVisible ? TRUE : FALSE;
}

// Places a top-level window or child right below `after` in its sibling list.
static void PlaceAfter(Window& w, HWND after) {
    Desktop& d = State();
    std::vector<HWND>* list = &d.topLevel;
    if (w.parent != nullptr) {
        Window* parent = FindWindow(w.parent);
        if (parent == nullptr) {
            return;
        }
        list = &parent->children;
    }
    RemoveFrom(*list, w.handle);
    if (after == HWND_BOTTOM) {
        list->push_back(w.handle);
        return;
    }
    auto it = std::find(list->begin(), list->end(), after);
    list->insert(it == list->end() ? list->end() : it + 1, w.handle);
}

extern "C" BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                                    UINT flags) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return FALSE;
    }
    RECT before = WindowScreenRect(*w);
    bool geometry = false;
    if (!(flags & SWP_NOMOVE)) {
        LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        w->rect = RECT{x, y, x + width, y + height};
        geometry = true;
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(cx, 0);
        w->rect.bottom = w->rect.top + std::max(cy, 0);
        geometry = true;
    }
    if (flags & SWP_SHOWWINDOW) {
        w->style |= WS_VISIBLE;
    }
    if (flags & SWP_HIDEWINDOW) {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        ChooseNextForeground(window);
    }
    bool repaint = !(flags & SWP_NOREDRAW);
    RefreshArea(UnionBounds(before, WindowScreenRect(*w)), repaint);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            if (insertAfter == HWND_TOPMOST) {
                w->exStyle |= WS_EX_TOPMOST;
            } else {
                w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
            }
            BringToTop(*w);
        } else if (insertAfter == HWND_TOP) {
            BringToTop(*w);
        } else {
            PlaceAfter(*w, insertAfter);
            RefreshArea(WindowScreenRect(*w), repaint);
        }
    }
    if (geometry && repaint) {
        RepaintWindow(*w, true);
    } else if ((flags & SWP_FRAMECHANGED) && repaint) {
        // The frame is recomputed and drawn again; a fixture draws its whole window.
        if (w->fixture) {
            RepaintWindow(*w, true);
        } else {
            RECT client = ClientScreenRect(*w);
            RECT wr = WindowScreenRect(*w);
            Region frame;
            frame.Add(wr);
            frame.Subtract(client);
            for (const RECT& piece : frame.Rects()) {
                PaintNonClient(*w, Intersect(piece, ScreenBounds()));
            }
        }
    }
    if (!(flags & SWP_NOACTIVATE)) {
        if (CanActivate(*w)) {
            State().foreground = w->handle;
        }
    }
    return TRUE;
}

extern "C" BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

extern "C" BOOL WINAPI BringWindowToTop(HWND window) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return FALSE;
    }
    if (CanActivate(*w)) {
        Activate(*w);
    } else {
        BringToTop(*w);
    }
    return TRUE;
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

extern "C" HWND WINAPI WindowFromPoint(POINT point) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    return TopWindowAt(point);
}

extern "C" HWND WINAPI GetDesktopWindow(void) {
    return DesktopHandle();
}

extern "C" HWND WINAPI GetForegroundWindow(void) {
    Guard guard(DesktopLock());
    return State().foreground;
}

extern "C" BOOL WINAPI SetForegroundWindow(HWND window) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return FALSE;
    }
    State().foreground = window;
    BringToTop(*TopLevelAncestor(*w));
    return TRUE;
}

extern "C" HWND WINAPI GetActiveWindow(void) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(State().foreground);
    return (w != nullptr && w->thread == CurrentThread()) ? w->handle : nullptr;
}

extern "C" HWND WINAPI GetWindow(HWND window, UINT relation) {
    Guard guard(DesktopLock());
    Desktop& d = State();
    if (IsDesktop(window)) {
        return relation == GW_CHILD && !d.topLevel.empty() ? d.topLevel.front() : nullptr;
    }
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return nullptr;
    }
    if (relation == GW_OWNER) {
        return w->owner;
    }
    if (relation == GW_CHILD) {
        return w->children.empty() ? nullptr : w->children.front();
    }
    const std::vector<HWND>* siblings = &d.topLevel;
    if (w->parent != nullptr) {
        Window* parent = FindWindow(w->parent);
        if (parent == nullptr) {
            return nullptr;
        }
        siblings = &parent->children;
    }
    if (siblings->empty()) {
        return nullptr;
    }
    auto it = std::find(siblings->begin(), siblings->end(), window);
    switch (relation) {
    case GW_HWNDFIRST:
        return siblings->front();
    case GW_HWNDLAST:
        return siblings->back();
    case GW_HWNDNEXT:
        return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings->end() || it == siblings->begin()) ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

extern "C" HWND WINAPI GetParent(HWND window) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return nullptr;
    }
    if (w->style & WS_CHILD) {
        return w->parent != nullptr ? w->parent : DesktopHandle();
    }
    if (w->style & WS_POPUP) {
        return w->owner;
    }
    return nullptr;
}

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

extern "C" BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (window == nullptr || IsDesktop(window)) {
        // Everything is drawn again: the desktop and every window.
        auto all = [](int, int) { return true; };
        for (auto& [owner, region] : CollectRuns(ScreenBounds(), all)) {
            PaintOwnerArea(owner, region, true);
        }
        return TRUE;
    }
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return FALSE;
    }
    InvalidateClient(*w, rect, erase != FALSE);
    return TRUE;
}

extern "C" BOOL WINAPI UpdateWindow(HWND window) {
    Guard guard(DesktopLock());
    if (IsDesktop(window)) {
        return TRUE;
    }
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return FALSE;
    }
    if (!w->fixture && w->thread == CurrentThread() && !w->update.Empty()) {
        CallProc(*w, WM_PAINT, 0, 0);
    }
    return TRUE;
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
    LONG_PTR old = GetWindowLongPtrW(window, index);
    switch (index) {
    case GWL_STYLE:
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

extern "C" LONG WINAPI GetWindowLongW(HWND window, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

extern "C" LONG WINAPI SetWindowLongW(HWND window, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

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

// ---- Rectangles ----

extern "C" BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

extern "C" BOOL WINAPI SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

extern "C" BOOL WINAPI IsRectEmpty(const RECT* rect) {
    return (rect == nullptr || RectEmpty(*rect)) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI PtInRect(const RECT* rect, POINT p) {
    return (rect != nullptr && p.x >= rect->left && p.x < rect->right && p.y >= rect->top &&
            p.y < rect->bottom)
               ? TRUE
               : FALSE;
}

// The map of which window shows each screen pixel of the virtual desktop, and repainting of what
// changes hands. There is no compositor: pixels that a window uncovers are repainted by the
// window that now shows them (the desktop and fixture windows at once, own windows through
// WM_PAINT), all other pixels keep whatever was drawn on them. Also hit testing and the
// invalidation and update of windows.
#include "win32/DesktopState.h"

#include <algorithm>
#include <map>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Keeps one 32-bit owner value per screen pixel, with 0 for the desktop, and derives painting and
// hit testing from it. When windows change, RefreshArea saves the old owners, UpdateMap writes the
// new ones from back to front, CollectRuns groups the differing pixels by new owner, and
// PaintOwnerArea either draws them or adds them to a window's update region. RepaintWindow and
// InvalidateRect enter the same path without comparing owners. Everything works on the shared
// State(), and the exported functions take DesktopLock before they touch it.
static constexpr COLORREF BorderColor = RGB(100, 100, 100);

static constexpr COLORREF CaptionColor = RGB(0, 84, 166);

// The map stores handles in 32 bits and PaintOwnerArea and TopWindowAt widen them back for
// FindWindow, so a window handle must fit in 32 bits and must not be 0.
static std::uint32_t HandleValue(HWND handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

RECT ScreenBounds() {
    return RECT{0, 0, State().screen.width, State().screen.height};
}

// Writes the window first and its children over it, so the deepest visible window ends up owning
// the pixel. A hidden window returns before the recursion, which hides its whole subtree.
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
    // Children are cut to the parent's client area as well as to the clip, so they can never own
    // pixels of the parent's frame.
    RECT childClip = Intersect(ClientScreenRect(w), r);
    // The child list runs from front to back. Walking it in reverse lets a front sibling overwrite
    // those behind it.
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

// Draws only those pixels of the region that the map gives to this window, so overlapping windows
// and children stay intact. The pattern counts from the window's own corner and therefore moves
// with it. One call adds one to paintCount, however many rectangles the region has.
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

// Fills the piece with the border colour and then draws the caption part over it. The piece must
// lie outside the client area, which would otherwise be overwritten too.
void PaintNonClient(Window& w, const RECT& piece) {
    RECT wr = WindowScreenRect(w);
    RECT in = FrameInsets(w.style);
    FillScreen(piece, BorderColor);
    // A top inset larger than the left one means there is a caption below the border. With insets
    // of 4 on the left and 27 at the top, the caption covers rows 4 to 26 of the window.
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
    // Fixtures have no separate frame or deferred painting here: the whole area is drawn at once,
    // whatever nonClientToo says.
    if (w->fixture) {
        PaintFixturePixels(*w, area);
        return;
    }
    RECT client = ClientScreenRect(*w);
    for (const RECT& r : area.Rects()) {
        if (nonClientToo) {
            // Only what remains of the rectangle after removing the client area is frame. This
            // part is drawn immediately, while the client part below waits for WM_PAINT.
            Region outside;
            outside.Add(r);
            outside.Subtract(client);
            for (const RECT& piece : outside.Rects()) {
                PaintNonClient(*w, piece);
            }
        }
        RECT inside = Intersect(r, client);
        if (!RectEmpty(inside)) {
            // The update region is kept in client coordinates. With the client area starting at x
            // = 110, screen columns 120 to 150 are stored as 10 to 40.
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
            // Only a run with exactly the same left and right edges is extended. A run that is
            // shifted or has another width starts a new rectangle.
            if (found != previous.end() && list[found->second].bottom == y) {
                index = found->second;
                list[index].bottom = y + 1;
            } else {
                index = list.size();
                list.push_back(RECT{start, y, x, y + 1});
            }
            next[owner][{start, x}] = index;
        }
        // Just the runs of this row remain open, so a gap of one row ends a rectangle.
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

// Clears the area to the desktop first, because pixels that no window covers any more are not
// written by FillMap. The area must lie within the screen.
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

// Call this after the window's position, style or order has changed. With paint false only the map
// is brought up to date and the pixels are left as they are.
void RefreshArea(const RECT& screenRect, bool paint) {
    Desktop& d = State();
    RECT area = Intersect(screenRect, ScreenBounds());
    if (RectEmpty(area)) {
        return;
    }
    int areaWidth = area.right - area.left;
    // The old owners must be copied before UpdateMap overwrites them. The copy is indexed from the
    // area's corner: for an area at (100, 50) that is 200 wide, pixel (103, 52) is entry 2 * 200 +
    // 3 = 403.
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

// Repaints just the pixels the window itself owns. Visible children have their own values in the
// map, so they are not repainted with it.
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
    // A null rectangle means the whole client area. A given one is clipped to it, so the update
    // region never reaches beyond the client edges through this call.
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
    // An erase request stays pending: a later call without erase does not cancel it.
    w.erase = w.erase || erase;
    QueueOf(w.thread).fresh = true;
}

static bool IsEnabledAndShown(const Window& w) {
    return IsShown(w) && !(w.style & WS_DISABLED);
}

// On the screen the map answers directly, children included. Off the screen there is no map, so
// the top-level windows are tested from front to back by their rectangles, and no child is
// returned.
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

} // namespace ZelWin32Internal

extern "C" HWND WINAPI WindowFromPoint(POINT point) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    return TopWindowAt(point);
}

extern "C" BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // Both the rectangle and the erase flag are ignored in this case, and own windows get their
    // frames drawn at once and their visible client pixels added to the update region.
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
    // WM_PAINT goes straight to the window procedure, but only for a window of the calling thread
    // with something to update. In the other cases nothing is sent and the result is still TRUE.
    if (!w->fixture && w->thread == CurrentThread() && !w->update.Empty()) {
        CallProc(*w, WM_PAINT, 0, 0);
    }
    return TRUE;
}

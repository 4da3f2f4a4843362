// Z order and activation on the virtual desktop: the topmost band, owned windows kept above their
// owner, placing and moving windows (SetWindowPos), the foreground window and the window
// relations in Z order (GetWindow).
#include "win32/DesktopState.h"

#include <algorithm>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Gives the index where a window enters its band: 0 for topmost, otherwise the number of topmost
// windows at the front, so [T1, T2, A] gives 2. It relies on topmost windows standing together at
// the front of the list.
std::size_t BandTop(bool topmost) {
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

void RemoveFrom(std::vector<HWND>& list, HWND h) {
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

// Repeats until nothing is added, because an owned window can stand before its owner. If A owns B
// and B owns C in the list [C, B, A], the first pass finds B and the second C. The result follows
// the Z order, top first, and leaves out a root that is not in the top-level list.
std::vector<HWND> OwnedFamily(HWND root) {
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
    // The whole family leaves the list before anything returns, so BandTop does not count a member
    // that is still at its old place.
    for (HWND h : family) {
        RemoveFrom(d.topLevel, h);
    }
    // The window first, then its owned windows above it, keeping their order.
    std::vector<HWND> order = {w.handle};
    // For the family [C, B, A] with A raised, order becomes [A, B, C]. Each insert goes to the top
    // of the band, so C ends up highest again.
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

// The style is tested besides the parent, because a child created on the desktop has WS_CHILD but
// a null parent.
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

// Does nothing unless the leaving window holds the foreground. A shown owner is preferred, then
// the highest shown window that can be activated; with neither, the foreground stays null. The Z
// order is not changed.
void ChooseNextForeground(HWND leaving) {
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

} // namespace ZelWin32Internal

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
    // Removing first matters: erasing would invalidate a position found earlier. Moving B after C
    // turns [A, B, C] into [A, C] and then [A, C, B]. A handle not in the list puts the window at
    // the bottom.
    RemoveFrom(*list, w.handle);
    if (after == HWND_BOTTOM) {
        list->push_back(w.handle);
        return;
    }
    auto it = std::find(list->begin(), list->end(), after);
    list->insert(it == list->end() ? list->end() : it + 1, w.handle);
}

// Applies geometry, then visibility, then the Z order, then drawing and activation; later steps
// use the rectangle and style set by earlier ones.
extern "C" BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                                    UINT flags) {
    Guard guard(DesktopLock());
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return FALSE;
    }
    // Kept so the refresh covers both the place left and the new one.
    RECT before = WindowScreenRect(*w);
    bool geometry = false;
    if (!(flags & SWP_NOMOVE)) {
        LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        w->rect = RECT{x, y, x + width, y + height};
        geometry = true;
    }
    if (!(flags & SWP_NOSIZE)) {
        // Uses the left edge after the move: a window from 10 to 50 moved to x 100 with cx 30 ends
        // at 130.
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
            // The style bit has to change before BringToTop, which picks the band from it.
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
            // Window minus client leaves the frame as rectangles, each cut to the screen before it
            // is drawn.
            Region frame;
            frame.Add(wr);
            frame.Subtract(client);
            for (const RECT& piece : frame.Rects()) {
                PaintNonClient(*w, Intersect(piece, ScreenBounds()));
            }
        }
    }
    // Sets the foreground alone, where Activate would also raise the window and undo the Z order
    // chosen above.
    if (!(flags & SWP_NOACTIVATE)) {
        if (CanActivate(*w)) {
            State().foreground = w->handle;
        }
    }
    return TRUE;
}

// The null insertAfter would mean HWND_TOP, but SWP_NOZORDER keeps it from being used.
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
    // A child or a WS_EX_NOACTIVATE window is raised without becoming the foreground.
    if (CanActivate(*w)) {
        Activate(*w);
    } else {
        BringToTop(*w);
    }
    return TRUE;
}

extern "C" HWND WINAPI GetForegroundWindow(void) {
    Guard guard(DesktopLock());
    return State().foreground;
}

extern "C" HWND WINAPI GetWindow(HWND window, UINT relation) {
    Guard guard(DesktopLock());
    Desktop& d = State();
    // The desktop has no siblings or owner; its first child is the highest top-level window.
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
    // Next is the window below and previous the one above, as the lists run from top to bottom.
    // Going past either end gives null.
    case GW_HWNDNEXT:
        return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings->end() || it == siblings->begin()) ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

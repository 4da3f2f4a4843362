// The selection window on the virtual desktop, driven by scripted mouse input: the rubber band
// with its size label, window picking with its outline, the fixed-size area, and the frame bars
// with their hatch and solid looks.
#include "grab/GrabState.h"
#include "grab/SelectionGeometry.h"
#include "grab/SelectionWindow.h"
#include "host/ZelApplication.h"
#include "support/GrabDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using GrabDesktop::Inverted;
using GrabDesktop::Snapshot;
using VirtualDesktop::MouseButton;

namespace Grab = ZelMMediaGrab;

// Drives the selection code with a prepared mouse script and compares the virtual screen with a
// snapshot pixel by pixel. A test queues its input steps and checks first. A blocking call such as
// TrackRubberBand, PickWindow or TrackFixedArea then plays them, so the queued checks run in the
// middle of the gesture. After the call the test examines the result, the shared module state and
// whether the screen is back as it was. The host window at this rectangle serves as selection
// window, excluded window and foreground window in one, and the base fixture resets that state
// before each test.
constexpr RECT HostRect = {440, 330, 620, 460};

// RECT is a plain Windows struct without an equality operator, so the edges are compared one by
// one.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& rect) {
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")";
}

// The label as the screen's font renders it: a mask of the text's pixels and its extent.
struct Label {
    SIZE extent = {0, 0};
    std::vector<bool> mask;
    // The mask is stored row by row, so with an extent 50 wide the point (3, 2) reads index 2 * 50
    // + 3 = 103. There is no range check here; callers test x and y against the extent first.
    bool At(int x, int y) const { return mask[static_cast<std::size_t>(y) * extent.cx + x]; }
};

// Draws the text into a one-bit bitmap and reads it back, giving the tests their own picture of
// the label to compare with the screen. The size is measured on the screen DC and the drawing done
// in a memory DC; neither has a font selected into it, so both use the default one.
Label RenderLabel(const std::u16string& text) {
    Label label;
    HDC screen = GetDC(nullptr);
    GetTextExtentPointW(screen, text.c_str(), static_cast<int>(text.size()), &label.extent);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateBitmap(label.extent.cx, label.extent.cy, 1, 1, nullptr);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // White text on a black background makes the text pixels read back as 0xFFFFFF and the rest as
    // 0, which is the test that fills the mask below.
    SetTextColor(memory, 0xFFFFFF);
    SetBkColor(memory, 0);
    ExtTextOutW(memory, 0, 0, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // Rows form the outer loop because the mask is filled by appending and Label::At expects row
    // order.
    for (int y = 0; y < label.extent.cy; ++y) {
        for (int x = 0; x < label.extent.cx; ++x) {
            label.mask.push_back(GetPixel(memory, x, y) == 0xFFFFFF);
        }
    }
    // The bitmap has to be out of the DC before it is deleted, since GDI does not delete a bitmap
    // that is still selected.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return label;
}

// Base of the fixtures below. It supplies the host window, fresh module state and the two screen
// comparisons that the derived fixtures run against their own snapshot.
class SelectionWindow : public ::testing::Test {
protected:
    // The module state is reset before the host is entered into it, otherwise the reset would drop
    // the handles. Pending messages are dispatched once the host is in the foreground, so that
    // those from its creation do not reach the tracking loop as input.
    void SetUp() override {
        GrabDesktop::ResetScreen(640, 480);
        Grab::ResetModuleState();
        _host = GrabDesktop::CreateHostWindow(HostRect);
        ASSERT_NE(_host, nullptr);
        VirtualDesktop::SetForeground(_host);
        GrabDesktop::DispatchPending();
        Grab::ModuleState().selectionWindow = _host;
        Grab::ModuleState().excludedWindow = _host;
        Grab::ModuleState().moduleInstance = Grab::ModuleInstanceHandle();
    }

    // Holds each test to its script: no queued step may be left over, and the tracking loop may
    // not have asked for more input than was queued. A derived fixture that overrides this has to
    // call it as well.
    void TearDown() override {
        EXPECT_EQ(VirtualDesktop::PendingScriptSteps(), 0u);
        EXPECT_FALSE(VirtualDesktop::ScriptRanOut());
        GrabDesktop::DispatchPending();
    }

    // Every pixel of the region around the band is as before, except the band's bars
    // (inverted) and the label "<w>x<h>" centred in the band (its text pixels inverted).
    void ExpectBandShown(const Snapshot& before, const RECT& band) {
        // The bars and the label origin come from the module's own geometry functions, so this
        // check covers the drawing and not the arithmetic behind it. The tests pin the band itself
        // with literal coordinates.
        const auto bars = Grab::ComputeRubberBandBars(Grab::ToGrabRect(band));
        WCHAR text[32];
        // The label shows the size and not the corners: a band {100, 100, 300, 250} reads
        // "200x150". Two ints of at most 11 characters, the "x" and the terminator fit well within
        // 32.
        wsprintfW(text, u"%dx%d", static_cast<int>(band.right - band.left),
                  static_cast<int>(band.bottom - band.top));
        const Label label = RenderLabel(text);
        ASSERT_GT(label.extent.cx, 0);
        const Grab::GrabPoint origin =
            Grab::ComputeLabelOrigin(Grab::ToGrabRect(band), label.extent.cx, label.extent.cy);
        long long wrong = 0;
        long long labelPixels = 0;
        for (int y = before.rect.top; y < before.rect.bottom; ++y) {
            for (int x = before.rect.left; x < before.rect.right; ++x) {
                bool inverted = false;
                for (const Grab::GrabRect& bar : bars) {
                    inverted = inverted || GrabDesktop::Contains(Grab::ToRect(bar), x, y);
                }
                // Turns the screen position into one relative to the label, negative to the left
                // of it or above it. The range test has to come before At, which indexes the mask
                // unchecked.
                const int lx = x - origin.x;
                const int ly = y - origin.y;
                if (lx >= 0 && ly >= 0 && lx < label.extent.cx && ly < label.extent.cy &&
                    label.At(lx, ly)) {
                    // The text is inverted on top of the bars, so a text pixel that falls on a bar
                    // is inverted twice and shows its old colour again. This matters for narrow
                    // bands, where the label can reach across the sides.
                    inverted = !inverted;
                    ++labelPixels;
                }
                const COLORREF expected = inverted ? Inverted(before.At(x, y)) : before.At(x, y);
                if (VirtualDesktop::ScreenPixel(x, y) != expected) {
                    ++wrong;
                }
            }
        }
        // Without this, an empty mask or a label lying wholly outside the snapshot would pass as a
        // band that has no label.
        EXPECT_GT(labelPixels, 0);
        EXPECT_EQ(wrong, 0) << "band " << Describe(band);
    }

    // Only the 3-pixel outline of `window` (if any) differs from `before`.
    void ExpectOutlineShown(const Snapshot& before, HWND window) {
        // The rectangle is read when the check runs. For a null window it stays all zero, and the
        // bars computed from it are ignored in the loop, so null means that the whole screen must
        // be unchanged.
        RECT rect = {};
        if (window != nullptr) {
            GetWindowRect(window, &rect);
        }
        const auto bars = Grab::ComputeHighlightBars(Grab::ToGrabRect(rect));
        long long wrong = 0;
        for (int y = before.rect.top; y < before.rect.bottom; ++y) {
            for (int x = before.rect.left; x < before.rect.right; ++x) {
                bool inverted = false;
                for (const Grab::GrabRect& bar : bars) {
                    inverted = inverted || (window != nullptr &&
                                            GrabDesktop::Contains(Grab::ToRect(bar), x, y));
                }
                const COLORREF expected = inverted ? Inverted(before.At(x, y)) : before.At(x, y);
                if (VirtualDesktop::ScreenPixel(x, y) != expected) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    HWND _host = nullptr;
};

// ---- Rubber band ----

class RubberBand : public SelectionWindow {
protected:
    // The snapshot has to follow the painting of the pattern, because each later comparison takes
    // it as the state to which the screen must return.
    void SetUp() override {
        SelectionWindow::SetUp();
        VirtualDesktop::PaintScreenPattern(7);
        _before = GrabDesktop::Take();
    }

    // Only queues the gesture; nothing happens until the test calls TrackRubberBand. The check
    // sits between the move and the release, while the band is still on the screen.
    void Drag(POINT press, POINT release, const RECT& expectedBand) {
        VirtualDesktop::QueueButtonDown(MouseButton::Left, press.x, press.y);
        VirtualDesktop::QueueMouseMove(release.x, release.y);
        // The expected band is captured by value because the action runs after Drag has returned.
        // A caller may pass a temporary RECT, which no longer exists by then.
        VirtualDesktop::QueueAction([this, expectedBand] {
            ExpectBandShown(_before, expectedBand);
            EXPECT_TRUE(SameRect(Grab::ModuleState().bandRect, expectedBand));
        });
        VirtualDesktop::QueueButtonUp(MouseButton::Left, release.x, release.y);
    }

    Snapshot _before;
};

TEST_F(RubberBand, DragShowsBarsAndCentredLabelThenErases) {
    const RECT expected = {100, 100, 300, 250};
    Drag({100, 100}, {300, 250}, expected);
    const RECT result = Grab::TrackRubberBand();
    EXPECT_TRUE(SameRect(result, expected)) << Describe(result);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the drag");
    // A finished drag leaves a recorded band and no highlighted window. A finished pick leaves the
    // opposite, as the window picking tests check.
    EXPECT_TRUE(Grab::ModuleState().bandRecorded);
    EXPECT_EQ(Grab::ModuleState().highlightedWindow, nullptr);
}

TEST_F(RubberBand, DragsInEveryDirectionAreNormalised) {
    const RECT expected = {100, 100, 300, 250};
    // Each pair is a press and a release on opposite corners of the same rectangle. From (300,
    // 100) to (100, 250), the smaller x and y give the left top (100, 100) and the larger ones the
    // right bottom (300, 250).
    const POINT corners[][2] = {
        {{300, 250}, {100, 100}}, {{300, 100}, {100, 250}}, {{100, 250}, {300, 100}}};
    for (const auto& corner : corners) {
        Drag(corner[0], corner[1], expected);
        const RECT result = Grab::TrackRubberBand();
        EXPECT_TRUE(SameRect(result, expected)) << Describe(result);
        GrabDesktop::ExpectScreenAsBefore(_before, "after the drag");
        // Clears the release that tracking posts back to the host. Left in the queue, it would
        // reach the next round before its press and end that round with an empty result.
        GrabDesktop::DispatchPending();
    }
}

TEST_F(RubberBand, FollowsThePointerAndErasesEachStep) {
    VirtualDesktop::QueueButtonDown(MouseButton::Left, 50, 60);
    VirtualDesktop::QueueMouseMove(150, 90);
    VirtualDesktop::QueueAction([this] { ExpectBandShown(_before, RECT{50, 60, 150, 90}); });
    // The pointer crosses to the left of the press at x = 50, so the anchor becomes the right edge
    // and the band is {20, 60, 50, 200}. The check after it compares the whole screen and so also
    // proves that the first band is gone.
    VirtualDesktop::QueueMouseMove(20, 200);
    VirtualDesktop::QueueAction([this] { ExpectBandShown(_before, RECT{20, 60, 50, 200}); });
    // No move precedes this release. Its own position still counts as the last corner, hence 400
    // and 300 in the result.
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 400, 300);
    const RECT result = Grab::TrackRubberBand();
    EXPECT_TRUE(SameRect(result, (RECT{50, 60, 400, 300}))) << Describe(result);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the drag");
}

TEST_F(RubberBand, ClickWithoutMovementSelectsNothing) {
    VirtualDesktop::QueueButtonDown(MouseButton::Left, 200, 200);
    // A press alone draws nothing; the band appears only once the pointer has moved.
    VirtualDesktop::QueueAction([this] { GrabDesktop::ExpectScreenAsBefore(_before, "pressed"); });
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 200, 200);
    const RECT result = Grab::TrackRubberBand();
    EXPECT_TRUE(Grab::IsEmptyRect(Grab::ToGrabRect(result)));
    GrabDesktop::ExpectScreenAsBefore(_before, "after the click");
}

TEST_F(RubberBand, ReleaseBeforePressSelectsNothing) {
    // Either button's release ends the tracking even when no press came before it, and the result
    // is then an empty rectangle.
    for (MouseButton button : {MouseButton::Left, MouseButton::Right}) {
        VirtualDesktop::QueueMouseMove(250, 250);
        VirtualDesktop::QueueButtonUp(button, 300, 300);
        const RECT result = Grab::TrackRubberBand();
        EXPECT_TRUE(Grab::IsEmptyRect(Grab::ToGrabRect(result)));
        GrabDesktop::ExpectScreenAsBefore(_before, "after the release");
        GrabDesktop::DispatchPending();
    }
}

// Points on client column 0 or row 0 of the selection window leave the corner where it was.
TEST_F(RubberBand, PointerOnClientColumnOrRowZeroKeepsTheCorner) {
    const RECT expected = {100, 100, 300, 250};
    VirtualDesktop::QueueButtonDown(MouseButton::Left, 100, 100);
    VirtualDesktop::QueueMouseMove(300, 250);
    // Screen x = 440 is client column 0 of the host, so the whole point is ignored, its y
    // included. Taken as a corner, it would make the band {100, 100, 440, 200}.
    VirtualDesktop::QueueMouseMove(HostRect.left, 200);
    VirtualDesktop::QueueAction([this, expected] { ExpectBandShown(_before, expected); });
    VirtualDesktop::QueueMouseMove(350, HostRect.top);
    VirtualDesktop::QueueAction([this, expected] { ExpectBandShown(_before, expected); });
    // The release falls on client (0, 0) and is ignored as a position too, but it still ends the
    // drag. The band keeps the corner (300, 250) from the first move.
    VirtualDesktop::QueueButtonUp(MouseButton::Left, HostRect.left, HostRect.top);
    const RECT result = Grab::TrackRubberBand();
    EXPECT_TRUE(SameRect(result, expected)) << Describe(result);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the drag");
}

TEST_F(RubberBand, RightButtonReleaseEndsTheDragAndKeepsTheBand) {
    VirtualDesktop::QueueButtonDown(MouseButton::Left, 100, 100);
    VirtualDesktop::QueueMouseMove(300, 250);
    // The release of the right button ends a drag begun with the left one, and its position
    // becomes the final corner. In window picking, by contrast, pressing the right button cancels.
    VirtualDesktop::QueueButtonUp(MouseButton::Right, 310, 260);
    const RECT result = Grab::TrackRubberBand();
    EXPECT_TRUE(SameRect(result, (RECT{100, 100, 310, 260}))) << Describe(result);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the drag");
}

// The release is handed back to the selection window (twice in all for a drag).
TEST_F(RubberBand, ReleaseIsHandedBackToTheSelectionWindow) {
    Drag({100, 100}, {300, 250}, RECT{100, 100, 300, 250});
    Grab::TrackRubberBand();
    int releases = 0;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_LBUTTONUP && message.hwnd == _host) {
            ++releases;
            // The message carries client coordinates, which are negative here: 300 - 440 = -140
            // and 250 - 330 = -80. They have to be read as signed values; an unsigned read would
            // turn -140 into 65396.
            POINT point = {GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
            ClientToScreen(_host, &point);
            EXPECT_EQ(point.x, 300);
            EXPECT_EQ(point.y, 250);
        }
    }
    EXPECT_EQ(releases, 2);
}

// ---- Window picking ----

class WindowPicking : public SelectionWindow {
protected:
    void SetUp() override {
        SelectionWindow::SetUp();
        // One description is reused for all four windows, so a field keeps its value until it is
        // set again. The application number 2 given to the second window also applies to the child
        // and the owned window, and the parent must be cleared before the owner is set.
        VirtualDesktop::FixtureWindow fixture;
        fixture.rect = RECT{40, 40, 200, 160};
        fixture.seed = 2;
        _a = VirtualDesktop::CreateFixtureWindow(fixture);
        fixture.rect = RECT{260, 40, 420, 160};
        fixture.seed = 3;
        fixture.application = 2;
        _b = VirtualDesktop::CreateFixtureWindow(fixture);
        // A child and an owned window of the foreground window.
        fixture.rect = RECT{460, 350, 540, 400};
        fixture.seed = 4;
        fixture.style = WS_CHILD | WS_VISIBLE;
        fixture.parent = _host;
        _child = VirtualDesktop::CreateFixtureWindow(fixture);
        fixture.rect = RECT{40, 300, 200, 420};
        fixture.seed = 5;
        fixture.style = WS_POPUP | WS_VISIBLE;
        fixture.parent = nullptr;
        fixture.owner = _host;
        _owned = VirtualDesktop::CreateFixtureWindow(fixture);
        ASSERT_TRUE(_a && _b && _child && _owned);
        // Messages pending from the creation of the windows are handled before the snapshot, so
        // that whatever they paint belongs to the starting picture.
        GrabDesktop::DispatchPending();
        _before = GrabDesktop::Take();
    }

    // The point (600, 440) lies in the host but outside its child, which ends at (540, 400).
    // Picking begins with this press; moves before it outline nothing.
    void PressOnHost() { VirtualDesktop::QueueButtonDown(MouseButton::Left, 600, 440); }
    // Aims at the centre of the window as it lies when the step is queued: {40, 40, 200, 160}
    // gives (120, 100), and {260, 40, 420, 160} gives (340, 100). The literal release points in
    // the tests match these centres.
    void MoveOver(HWND window) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        VirtualDesktop::QueueMouseMove((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
    // Queues the comparison behind the steps already scripted, so it sees the screen as it is at
    // that point of the pick. The snapshot is read through the fixture when the action runs, which
    // lets a test replace it beforehand.
    void ExpectOutline(HWND window) {
        VirtualDesktop::QueueAction([this, window] { ExpectOutlineShown(_before, window); });
    }

    HWND _a = nullptr;
    HWND _b = nullptr;
    HWND _child = nullptr;
    HWND _owned = nullptr;
    Snapshot _before;
};

TEST_F(WindowPicking, OutlinesTheWindowUnderThePointerAndPicksItAtRelease) {
    const HCURSOR cursor = GetCursor();
    PressOnHost();
    MoveOver(_a);
    ExpectOutline(_a);
    MoveOver(_b);
    ExpectOutline(_b);
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 340, 100);
    EXPECT_EQ(Grab::PickWindow(), _b);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the pick");
    EXPECT_EQ(Grab::ModuleState().highlightedWindow, _b);
    // Picking also has to give back what it borrowed: the cursor is the one from before the call
    // and the mouse capture is free again.
    EXPECT_FALSE(Grab::ModuleState().bandRecorded);
    EXPECT_EQ(GetCursor(), cursor);
    EXPECT_EQ(GetCapture(), nullptr);
}

// The release lands on a window that no move outlined: the outline shown is erased, none is
// drawn around the window picked.
TEST_F(WindowPicking, ReleaseOverAWindowNeverOutlinedLeavesNoOutline) {
    PressOnHost();
    MoveOver(_a);
    ExpectOutline(_a);
    // The release step moves the pointer onto the other window without a move message.
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 340, 100);
    EXPECT_EQ(Grab::PickWindow(), _b);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the pick");
}

TEST_F(WindowPicking, MovesBeforeThePressOutlineNothing) {
    MoveOver(_a);
    // The pointer is already over a window here, but without a press there must be no outline. The
    // same move after the press draws it.
    ExpectOutline(nullptr);
    PressOnHost();
    MoveOver(_a);
    ExpectOutline(_a);
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 120, 100);
    EXPECT_EQ(Grab::PickWindow(), _a);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the pick");
}

// The foreground window, its children and its owned windows are never outlined or picked.
TEST_F(WindowPicking, ExcludedWindowsAreNeitherOutlinedNorPicked) {
    PressOnHost();
    ExpectOutline(nullptr);
    MoveOver(_a);
    // Moving onto an excluded window keeps the last outline instead of erasing it. The release
    // point alone decides the pick, so letting go over the owned window yields null even though
    // another window is still outlined.
    MoveOver(_child);
    ExpectOutline(_a);
    MoveOver(_owned);
    ExpectOutline(_a);
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 120, 360);
    EXPECT_EQ(Grab::PickWindow(), nullptr);
    GrabDesktop::ExpectScreenAsBefore(_before, "after releasing over an owned window");

    // Each round is a new pick with no earlier outline to keep, so moving over an excluded window
    // shows nothing at all. The release at (500, 370) lies within the child.
    for (HWND excluded : {_host, _child, _owned}) {
        PressOnHost();
        MoveOver(excluded);
        ExpectOutline(nullptr);
        VirtualDesktop::QueueButtonUp(MouseButton::Left, 500, 370);
        EXPECT_EQ(Grab::PickWindow(), nullptr);
        GrabDesktop::ExpectScreenAsBefore(_before, "after releasing over the host");
    }
}

TEST_F(WindowPicking, ExclusionFollowsParentsAndOwners) {
    // The first argument is the excluded window, the second the candidate. The relation runs one
    // way: the child is excluded through its host, but the host is not excluded through its child.
    // A null on either side excludes nothing.
    EXPECT_TRUE(Grab::IsExcludedWindow(_host, _host));
    EXPECT_TRUE(Grab::IsExcludedWindow(_host, _child));
    EXPECT_TRUE(Grab::IsExcludedWindow(_host, _owned));
    EXPECT_FALSE(Grab::IsExcludedWindow(_host, _a));
    EXPECT_FALSE(Grab::IsExcludedWindow(_child, _host));
    EXPECT_FALSE(Grab::IsExcludedWindow(nullptr, _a));
    EXPECT_FALSE(Grab::IsExcludedWindow(_host, nullptr));
}

TEST_F(WindowPicking, RightButtonCancelsAndErasesTheOutline) {
    PressOnHost();
    MoveOver(_a);
    ExpectOutline(_a);
    // The press of the right button cancels at once, with no release needed. The pick returns null
    // although the pointer is over a window that could be picked.
    VirtualDesktop::QueueButtonDown(MouseButton::Right, 120, 100);
    EXPECT_EQ(Grab::PickWindow(), nullptr);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the cancel");
}

TEST_F(WindowPicking, ReleaseBeforePressPicksNothing) {
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 600, 440);
    EXPECT_EQ(Grab::PickWindow(), nullptr);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the release");
}

// An input window laid over the whole screen for the selection (see-through: extended style
// WS_EX_TRANSPARENT) hides no window from the pick: the windows below it are outlined and picked.
// Where no window lies below, the desktop is under the pointer, and that is no pick.
TEST_F(WindowPicking, LooksPastASeeThroughWindowAndNeverPicksTheDesktop) {
    VirtualDesktop::FixtureWindow overlay;
    overlay.rect = RECT{0, 0, 640, 480};
    overlay.seed = 6;
    overlay.exStyle = WS_EX_TOPMOST | WS_EX_TRANSPARENT;
    overlay.application = 3;
    ASSERT_NE(VirtualDesktop::CreateFixtureWindow(overlay), nullptr);
    GrabDesktop::DispatchPending();
    // The overlay covers the whole screen, so the snapshot taken in SetUp no longer applies and is
    // replaced before any check is queued.
    _before = GrabDesktop::Take();
    struct Case {
        POINT release;
        bool picksB;
    };
    // The point (340, 100) lies inside {260, 40, 420, 160}. The point (600, 20) is to the right of
    // that window and above the host, which starts at y = 330, so only the desktop is below the
    // overlay there.
    const Case cases[] = {{{340, 100}, true}, {{600, 20}, false}};
    for (const Case& c : cases) {
        // The input window's own thread holds the mouse from the start, as a command's would.
        SetCapture(_host);
        PressOnHost();
        MoveOver(_b);
        ExpectOutline(_b);
        VirtualDesktop::QueueMouseMove(c.release.x, c.release.y);
        if (!c.picksB) {
            // Reaching the desktop erases the outline, whereas moving onto an excluded window
            // leaves it in place.
            ExpectOutline(nullptr);
        }
        VirtualDesktop::QueueButtonUp(MouseButton::Left, c.release.x, c.release.y);
        EXPECT_EQ(Grab::PickWindow(), c.picksB ? _b : nullptr);
        GrabDesktop::ExpectScreenAsBefore(_before, "after the pick");
    }
}

TEST_F(WindowPicking, HighlightTwiceRestoresTheScreen) {
    // The outline is drawn by inverting pixels, so the same call draws it the first time and
    // removes it the second. Calls therefore have to come in pairs for a window that has not moved
    // in between.
    Grab::HighlightWindow(_a);
    ExpectOutlineShown(_before, _a);
    Grab::HighlightWindow(_a);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the second outline");
    Grab::HighlightWindow(nullptr);
    GrabDesktop::ExpectScreenAsBefore(_before, "after a null outline");
}

// ---- Fixed-size area ----

class FixedArea : public SelectionWindow {
protected:
    void SetUp() override {
        SelectionWindow::SetUp();
        _before = GrabDesktop::Take();
        _application = new ZelInteractiveApplication();
    }
    // The frame windows have to go before the comparison, and dispatching lets the uncovered parts
    // be repainted. The application object is given up through Release, not delete, and the base
    // check of the script comes last.
    void TearDown() override {
        Grab::DestroyFrameWindows();
        GrabDesktop::DispatchPending();
        GrabDesktop::ExpectScreenAsBefore(_before, "after the frame is gone");
        _application->Release();
        SelectionWindow::TearDown();
    }
    Snapshot _before;
    ZelInteractiveApplication* _application = nullptr;
};

TEST_F(FixedArea, FrameFollowsThePointerAndThePressPlacesTheArea) {
    VirtualDesktop::QueueMouseMove(100, 400);
    VirtualDesktop::QueueAction([] {
        // The area of 200 by 100 is centred on the pointer: (100, 400) gives x from 0 to 200 and y
        // from 350 to 450.
        EXPECT_TRUE(SameRect(Grab::ModuleState().frameArea, (RECT{0, 350, 200, 450})));
        for (HWND window : Grab::ModuleState().frameWindows) {
            EXPECT_TRUE(IsWindowVisible(window));
        }
        // The top bar is painted with the hatch: black lines on white.
        const std::vector<COLORREF> bar = VirtualDesktop::ScreenPixels(RECT{0, 345, 205, 350});
        EXPECT_TRUE(std::all_of(bar.begin(), bar.end(),
                                [](COLORREF c) { return c == 0 || c == 0xFFFFFF; }));
    });
    VirtualDesktop::QueueMouseMove(630, 10);
    VirtualDesktop::QueueAction([] {
        // Centred on (630, 10) the area would run from 530 to 730 and from -40 to 60. It is
        // shifted back onto the screen with its size kept, which gives {440, 0, 640, 100}.
        EXPECT_TRUE(SameRect(Grab::ModuleState().frameArea, (RECT{440, 0, 640, 100})));
    });
    VirtualDesktop::QueueButtonDown(MouseButton::Left, 300, 200);
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 300, 200);
    const RECT area = Grab::TrackFixedArea(200, 100, 640, 480, _application);
    EXPECT_TRUE(SameRect(area, (RECT{200, 150, 400, 250}))) << Describe(area);
    // A lower bound, so additional display updates during the tracking do not fail the test.
    EXPECT_GE(_application->GetUpdateDisplayCount(), 2);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(FixedArea, ReleaseWithoutPressUsesThePointerPosition) {
    // Both this point and the release at (610, 30) are too close to the top right corner for a
    // centred area, and both shift to {440, 0, 640, 100}. The call also works without an
    // application object.
    VirtualDesktop::QueueMouseMove(600, 20);
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 610, 30);
    const RECT area = Grab::TrackFixedArea(200, 100, 640, 480, nullptr);
    EXPECT_TRUE(SameRect(area, (RECT{440, 0, 640, 100}))) << Describe(area);
}

// A quick click: the press and the release are both queued before the loop looks again. The
// release is taken at once rather than after the next input, which might never come.
TEST_F(FixedArea, PressAndReleaseQueuedTogetherEndThePlacement) {
    // Posting both messages from one action puts them in the queue together, which separate script
    // steps would not do. Client (10, 20) is screen (450, 350), and half the size to each side
    // gives 350 to 550 and 300 to 400.
    VirtualDesktop::QueueAction([this] {
        PostMessageW(_host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
        PostMessageW(_host, WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
    });
    const RECT area = Grab::TrackFixedArea(200, 100, 640, 480, nullptr);
    // The press at client (10, 20) of the host's window, which lies at (440, 330).
    EXPECT_TRUE(SameRect(area, (RECT{350, 300, 550, 400}))) << Describe(area);
}

TEST_F(FixedArea, AreaOfTheScreenSizeIsTheWholeScreen) {
    VirtualDesktop::QueueMouseMove(10, 470);
    VirtualDesktop::QueueButtonDown(MouseButton::Left, 630, 5);
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 630, 5);
    // An area as large as the screen has only one place to go. Centred on (630, 5) it would start
    // at (310, -235), and shifting it back on both axes brings it to (0, 0).
    const RECT area = Grab::TrackFixedArea(640, 480, 640, 480, nullptr);
    EXPECT_TRUE(SameRect(area, (RECT{0, 0, 640, 480}))) << Describe(area);
}

// ---- Frame ----

class Frame : public SelectionWindow {
protected:
    void SetUp() override {
        SelectionWindow::SetUp();
        _before = GrabDesktop::Take();
        // The count of registered window classes before any frame exists. The tests compare
        // against it, so classes registered by the fixture itself do not matter.
        _classes = VirtualDesktop::GetResources().classes;
    }

    // The area is set before the bar rectangles are computed from it, and the windows are created
    // last. Destroying first allows repeated calls and does no harm when no frame exists yet.
    void ShowFrame(const RECT& area) {
        Grab::SetFrameArea(area.left, area.top, area.right, area.bottom);
        Grab::ComputeFrameRects();
        Grab::DestroyFrameWindows();
        ASSERT_EQ(Grab::CreateFrameWindows(), 1);
    }

    // The bars of the frame around `area` show `look` (hatch: black and white only, both
    // present); everything else is as before.
    enum class Look { Hatch, Black, White };
    void ExpectFrame(const RECT& area, Look look) {
        const auto bars = Grab::ComputeFrameBarRects(Grab::ToGrabRect(area), 5);
        long long outsideChanged = 0;
        long long black = 0;
        long long white = 0;
        long long other = 0;
        for (int y = 0; y < _before.rect.bottom; ++y) {
            for (int x = 0; x < _before.rect.right; ++x) {
                bool inBar = false;
                for (const Grab::GrabRect& bar : bars) {
                    inBar = inBar || GrabDesktop::Contains(Grab::ToRect(bar), x, y);
                }
                const COLORREF now = VirtualDesktop::ScreenPixel(x, y);
                if (!inBar) {
                    // Pixels outside the bars are compared with the snapshot, which catches a bar
                    // that is misplaced or too thick. Inside the bars only the colour counts,
                    // whatever was there before.
                    outsideChanged += now != _before.At(x, y) ? 1 : 0;
                } else if (now == 0) {
                    ++black;
                } else if (now == 0xFFFFFF) {
                    ++white;
                } else {
                    ++other;
                }
            }
        }
        EXPECT_EQ(outsideChanged, 0);
        EXPECT_EQ(other, 0);
        switch (look) {
        case Look::Hatch:
            EXPECT_GT(black, 0);
            EXPECT_GT(white, 0);
            break;
        case Look::Black:
            // Together with the check that no other colour occurs, the absence of white means that
            // the bars are black throughout. The white look works the same way round.
            EXPECT_EQ(white, 0);
            break;
        case Look::White:
            EXPECT_EQ(black, 0);
            break;
        }
    }

    Snapshot _before;
    int _classes = 0;
};

TEST_F(Frame, BarsAroundTheAreaWithHatchThenToggledSolidColours) {
    const RECT area = {100, 100, 300, 250};
    ShowFrame(area);
    // Each bar is 5 thick and takes one corner, so they close the ring without overlapping: the
    // top bar has the top right corner, the bottom bar the bottom left, the left bar the top left
    // and the right bar the bottom right. In pixels, 2 * 205 * 5 + 2 * 155 * 5 = 3600, which
    // equals 210 * 160 - 200 * 150.
    const RECT expected[4] = {
        {100, 95, 305, 100}, {95, 250, 300, 255}, {95, 95, 100, 250}, {300, 100, 305, 255}};
    for (int bar = 0; bar < 4; ++bar) {
        RECT rect = {};
        GetWindowRect(Grab::ModuleState().frameWindows[bar], &rect);
        EXPECT_TRUE(SameRect(rect, expected[bar])) << bar << ": " << Describe(rect);
        EXPECT_EQ(GetWindowLongW(Grab::ModuleState().frameWindows[bar], GWL_EXSTYLE) &
                      (WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
                  WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    }
    // The four bars share one window class, so the count rises by one and not by four.
    EXPECT_EQ(VirtualDesktop::GetResources().classes, _classes + 1);
    ExpectFrame(area, Look::Hatch);

    // Switches the bars from the hatch to solid colours. Each toggle then paints the next colour,
    // starting with black and alternating.
    Grab::ModuleState().frameSolid = true;
    const Look looks[] = {Look::Black, Look::White, Look::Black, Look::White};
    for (Look look : looks) {
        Grab::ToggleFrameColor();
        ExpectFrame(area, look);
    }

    // Destroying the frame leaves messages behind, so the reset's wait ends at once.
    Grab::ResetSelection();
    EXPECT_EQ(VirtualDesktop::ExhaustedWaits(), 0);
    for (HWND window : Grab::ModuleState().frameWindows) {
        EXPECT_EQ(window, nullptr);
    }
    // The reset also unregisters the class and puts the colour state back, so a later frame begins
    // as a first one would.
    EXPECT_EQ(VirtualDesktop::GetResources().classes, _classes);
    EXPECT_FALSE(Grab::ModuleState().frameSolid);
    EXPECT_TRUE(Grab::ModuleState().frameNextBlack);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the reset");

    // The class is registered again on demand, and the look starts from the hatch.
    ShowFrame(area);
    ExpectFrame(area, Look::Hatch);
    Grab::DestroyFrameWindows();
    GrabDesktop::ExpectScreenAsBefore(_before, "after the frame is destroyed");
}

TEST_F(Frame, HiddenFrameStaysHiddenWhenToggledAndMovesWhenShown) {
    ShowFrame(RECT{100, 100, 300, 250});
    Grab::HideFrameWindows();
    GrabDesktop::ExpectScreenAsBefore(_before, "hidden");
    Grab::ModuleState().frameSolid = true;
    // The toggle must not bring the hidden windows back, but it still advances the colour: the
    // frame is black when it is shown again below.
    Grab::ToggleFrameColor();
    GrabDesktop::ExpectScreenAsBefore(_before, "toggled while hidden");

    const RECT moved = {200, 150, 400, 300};
    Grab::SetFrameArea(moved.left, moved.top, moved.right, moved.bottom);
    Grab::ComputeFrameRects();
    // Moving the bars also makes them visible again. The new area and its rectangles have to be
    // set beforehand, as they are when a frame is created.
    Grab::MoveFrameWindows();
    ExpectFrame(moved, Look::Black);
    Grab::DestroyFrameWindows();
    GrabDesktop::ExpectScreenAsBefore(_before, "after the frame is destroyed");
}

} // namespace

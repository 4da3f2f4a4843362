// The virtual desktop's own behaviours that the screen grabber relies on and whose faults would
// hide behind the grabber's tests: inversions on the screen and their undoing, repainting only
// what a window uncovers, Z order and WindowFromPoint, owner chains, mouse capture and the order
// of posted and input messages, the end of scripted input, hatch brushes, the built-in font, and
// the bitmap selection rules, global blocks and the last error of their failures.
#include "support/GrabDesktop.h"
#include "win32/VirtualDesktop.h"
#include "win32/ZelWin32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using VirtualDesktop::FixtureWindow;

// Messages that reached the test window procedure, in order.
std::vector<UINT> delivered;

// Notes each message before handing it on, so default handling still takes place. A message that a
// test merely takes with PeekMessageW does not show up in `delivered`; one that is dispatched, or
// sent straight to the procedure, does.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    delivered.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Paints its client area with a black diagonal cross-hatch on white, as the frame windows do.
LRESULT CALLBACK HatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
        RECT client;
        GetClientRect(window, &client);
        // The fill covers the whole client area whatever part needs painting, because the context
        // from BeginPaint clips to the update region. The brush is passed to FillRect and not
        // selected, so it can be deleted after EndPaint without restoring an old one.
        FillRect(dc, &client, brush);
        EndPaint(window, &paint);
        DeleteObject(brush);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Tells whether a pixel lies on a line of the 8 by 8 diagonal cross pattern, counted from the
// pattern's origin. (9, 1) reduces to (1, 1) and is on the falling diagonal, (6, 1) is on the
// rising one since 6 == 7 - 1, and (1, 0) is on neither and so is a gap.
bool DiagCross(int x, int y) {
    int px = x & 7, py = y & 7;
    return px == py || px == 7 - py;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualDesktop::Reset();
        // The list lives at namespace scope and outlasts a test, so without this a test would see
        // the messages of the one before it.
        delivered.clear();
    }

    // Creates a window of the test's own thread. The rectangle is turned into a position and a
    // size, so {100, 100, 300, 300} gives 200 by 200. With WS_CHILD the position counts from the
    // parent's client origin and `parent` is a real parent; with WS_POPUP it is a screen position
    // and `parent` becomes the owner.
    static HWND OwnWindow(const RECT& rect, DWORD style = WS_POPUP | WS_VISIBLE,
                          HWND parent = nullptr, WNDPROC proc = RecordingProc) {
        static const WCHAR recording[] = u"DesktopTestRecording";
        static const WCHAR hatch[] = u"DesktopTestHatch";
        // A window class holds one procedure, so each of the two procedures has its own class
        // name. The registration below runs on every call; once the name exists, repeating it
        // fails without harm and the first registration serves. A further procedure would need a
        // further name, or its windows would get the procedure registered first.
        const WCHAR* name = proc == HatchProc ? hatch : recording;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        // Win32 takes a system colour index plus one in place of a brush handle, so that index 0
        // can be told from "no brush".
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        RegisterClassW(&wc);
        return CreateWindowExW(0, name, nullptr, style, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
    }

    // Makes a window that the virtual desktop paints itself, with no procedure in this file. The
    // seed selects its pattern, and tests work out the expected colour from FixtureColor with
    // coordinates relative to the window: screen point (115, 115) on a window at (100, 100) is
    // FixtureColor(seed, 15, 15).
    static HWND Fixture(const RECT& rect, int seed, DWORD exStyle = 0, int application = 1) {
        FixtureWindow fixture;
        fixture.rect = rect;
        fixture.seed = seed;
        fixture.exStyle = exStyle;
        fixture.application = application;
        return VirtualDesktop::CreateFixtureWindow(fixture);
    }
};

TEST_F(DesktopTest, SecondInversionRestoresTheScreen) {
    for (int bits : {32, 16, 8}) {
        SCOPED_TRACE(bits);
        GrabDesktop::ResetScreen(400, 300, bits);
        VirtualDesktop::PaintScreenPattern(5);
        const RECT whole = {0, 0, 400, 300};
        std::vector<COLORREF> before = VirtualDesktop::ScreenPixels(whole);
        HDC screen = GetDC(nullptr);
        ASSERT_TRUE(PatBlt(screen, 100, 50, 30, 20, DSTINVERT));
        // The inverted area is x 100 to 129 and y 50 to 69. The copy of the screen is row by row,
        // 400 pixels to a row, so (110, 60) is found at 60 * 400 + 110 = 24110.
        EXPECT_NE(VirtualDesktop::ScreenPixel(110, 60), before[60 * 400 + 110]);
        EXPECT_EQ(VirtualDesktop::ScreenPixel(130, 60), before[60 * 400 + 130]); // right exclusive
        // The exact complement is asked for at 32 bits alone. At the lower depths it is enough
        // that the pixel changes and that the second inversion brings it back.
        if (bits == 32) {
            EXPECT_EQ(VirtualDesktop::ScreenPixel(110, 60), before[60 * 400 + 110] ^ 0xFFFFFF);
        }
        ASSERT_TRUE(PatBlt(screen, 100, 50, 30, 20, DSTINVERT));
        // Comparing the whole screen also catches a stray pixel changed outside the rectangle.
        EXPECT_EQ(VirtualDesktop::ScreenPixels(whole), before);
        ReleaseDC(nullptr, screen);
    }
}

TEST_F(DesktopTest, TextLabelInvertsOnlyItsGlyphs) {
    VirtualDesktop::PaintScreenPattern(2);
    const RECT area = {0, 0, 200, 100};
    std::vector<COLORREF> before = VirtualDesktop::ScreenPixels(area);
    HDC screen = GetDC(nullptr);
    const WCHAR text[] = u"200x150";
    SIZE size = {};
    ASSERT_TRUE(GetTextExtentPointW(screen, text, 7, &size));
    // Seven characters in cells 7 wide and 12 high: 7 * 7 = 49.
    EXPECT_EQ(size.cx, 49);
    EXPECT_EQ(size.cy, 12);
    HDC memory = CreateCompatibleDC(screen);
    // White on black makes glyph pixels 1 bits and the rest 0 bits in the monochrome label. When
    // it is copied to the screen, 1 bits take the screen context's background colour and 0 bits
    // its text colour. These are still the defaults, white and black, so XOR flips the pixels
    // under the glyphs and leaves the others. Setting other colours on `screen` would break this.
    SetTextColor(memory, RGB(255, 255, 255));
    SetBkColor(memory, RGB(0, 0, 0));
    HBITMAP label = CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(memory, label);
    ASSERT_TRUE(ExtTextOutW(memory, 0, 0, 0, nullptr, text, 7, nullptr));
    int glyphPixels = 0;
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            glyphPixels += GetPixel(memory, x, y) == RGB(255, 255, 255);
        }
    }
    // Asks for more than eight lit pixels per character on average. A blank label would otherwise
    // pass the checks below, with nothing changed and nothing to compare.
    EXPECT_GT(glyphPixels, 7 * 8);
    BitBlt(screen, 20, 30, size.cx, size.cy, memory, 0, 0, SRCINVERT);
    std::vector<COLORREF> after = VirtualDesktop::ScreenPixels(area);
    int changed = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (after[y * 200 + x] != before[y * 200 + x]) {
                ++changed;
                // The label covers x 20 to 68 and y 30 to 41; a change anywhere else in the area
                // fails here.
                EXPECT_TRUE(x >= 20 && x < 20 + size.cx && y >= 30 && y < 30 + size.cy);
                EXPECT_EQ(after[y * 200 + x], before[y * 200 + x] ^ 0xFFFFFF);
            }
        }
    }
    EXPECT_EQ(changed, glyphPixels); // the background leaves the screen as it is
    // XOR with the same label is its own inverse, which is how a size label can be taken off the
    // screen without saving what lay beneath it.
    BitBlt(screen, 20, 30, size.cx, size.cy, memory, 0, 0, SRCINVERT);
    EXPECT_EQ(VirtualDesktop::ScreenPixels(area), before);
    SelectObject(memory, old);
    EXPECT_TRUE(DeleteObject(label));
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

TEST_F(DesktopTest, FontGlyphsOfDigitsAndCrossAreDistinct) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateBitmap(7, 12, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetTextColor(memory, RGB(255, 255, 255));
    SetBkColor(memory, RGB(0, 0, 0));
    std::vector<std::vector<bool>> glyphs;
    // Every glyph is compared with all those before it, so the eleven characters give 55 pairs and
    // no two may look alike.
    for (WCHAR c : std::u16string(u"0123456789x")) {
        // The cell is not cleared between characters: the default opaque background mode repaints
        // it along with the text. In transparent mode the glyphs would pile up in the bitmap. The
        // length of 1 matters, as `c` has no terminator after it.
        ExtTextOutW(memory, 0, 0, 0, nullptr, &c, 1, nullptr);
        std::vector<bool> bits;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 7; ++x) {
                bits.push_back(GetPixel(memory, x, y) != 0);
            }
        }
        for (const auto& earlier : glyphs) {
            EXPECT_NE(bits, earlier);
        }
        glyphs.push_back(bits);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

TEST_F(DesktopTest, WindowsRepaintOnlyWhatTheyUncover) {
    HWND below = Fixture(RECT{100, 100, 400, 300}, 4);
    HDC screen = GetDC(nullptr);
    // The mark is drawn straight on the screen and the window knows nothing of it. Any repaint of
    // that spot would wipe it out, which makes a needless repaint visible.
    PatBlt(screen, 110, 110, 20, 20, DSTINVERT); // a mark on the lower window
    COLORREF marked = VirtualDesktop::ScreenPixel(115, 115);
    EXPECT_EQ(marked, VirtualDesktop::FixtureColor(4, 15, 15) ^ 0xFFFFFF);
    HWND above = Fixture(RECT{300, 200, 500, 400}, 6);
    // The upper window starts at (300, 200), so (350, 250) is its own point (50, 50). For the
    // lower window, which starts at (100, 100), the same spot is (250, 150).
    EXPECT_EQ(VirtualDesktop::ScreenPixel(350, 250), VirtualDesktop::FixtureColor(6, 50, 50));
    VirtualDesktop::DestroyFixtureWindow(above);
    // The uncovered parts are painted again by whoever shows them now ...
    EXPECT_EQ(VirtualDesktop::ScreenPixel(350, 250), VirtualDesktop::FixtureColor(4, 250, 150));
    // The lower window ends at (400, 300), so here the upper one had covered bare desktop.
    EXPECT_EQ(VirtualDesktop::ScreenPixel(450, 350), VirtualDesktop::GetDesktopColor());
    // ... and the rest keeps what was drawn on it.
    EXPECT_EQ(VirtualDesktop::ScreenPixel(115, 115), marked);
    // The second inversion restores the window's colour only if the mark survived; on a repainted
    // spot it would leave an inverted patch.
    PatBlt(screen, 110, 110, 20, 20, DSTINVERT);
    EXPECT_EQ(VirtualDesktop::ScreenPixel(115, 115), VirtualDesktop::FixtureColor(4, 15, 15));
    ReleaseDC(nullptr, screen);
    (void)below;
}

TEST_F(DesktopTest, OwnWindowsGetPaintMessagesForUncoveredParts) {
    HWND window = OwnWindow(RECT{100, 100, 300, 300});
    // Creating a visible window leaves it with painting to do. That has to be finished first, or
    // the WM_PAINT looked for below could be the one from creation.
    GrabDesktop::DispatchPending();
    EXPECT_EQ(VirtualDesktop::ScreenPixel(150, 150), RGB(255, 255, 255)); // class background
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // Overlaps the window from (250, 250) to its corner at (300, 300), and removing it again makes
    // just that part invalid.
    HWND cover = Fixture(RECT{250, 250, 400, 400}, 3);
    VirtualDesktop::DestroyFixtureWindow(cover);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(msg.hwnd, window);
    // WM_PAINT stays until the window validates its update region.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    // The update rectangle is in client coordinates: 250 - 100 = 150 on the near sides and 300 -
    // 100 = 200, exclusive, on the far ones. A larger rectangle would mean that parts never
    // covered were being painted again.
    EXPECT_EQ(paint.rcPaint.left, 150);
    EXPECT_EQ(paint.rcPaint.top, 150);
    EXPECT_EQ(paint.rcPaint.right, 200);
    EXPECT_EQ(paint.rcPaint.bottom, 200);
    EndPaint(window, &paint);
    // BeginPaint validated the region, so no further WM_PAINT is due.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // The test draws nothing between BeginPaint and EndPaint, so the white comes from the class
    // background.
    EXPECT_EQ(VirtualDesktop::ScreenPixel(275, 275), RGB(255, 255, 255));
    EXPECT_EQ(VirtualDesktop::GetResources().deviceContexts, 0);
}

TEST_F(DesktopTest, ZOrderDecidesWindowFromPoint) {
    // Created first, so plain creation order would put it at the bottom; the topmost style has to
    // keep it above the windows that follow.
    HWND topmost = Fixture(RECT{0, 0, 120, 120}, 1, WS_EX_TOPMOST);
    HWND first = Fixture(RECT{50, 50, 250, 250}, 2);
    HWND second = Fixture(RECT{150, 150, 350, 350}, 3);
    FixtureWindow child;
    // A fixture child's rectangle is in screen coordinates, unlike that of a child made by
    // OwnWindow. The table below relies on it: (70, 170) hits the child and (60, 200) misses it by
    // one row, because the bottom edge is exclusive.
    child.rect = RECT{60, 160, 100, 200};
    child.style = WS_CHILD | WS_VISIBLE;
    child.parent = first;
    child.seed = 9;
    HWND inner = VirtualDesktop::CreateFixtureWindow(child);
    FixtureWindow hidden;
    hidden.rect = RECT{400, 400, 500, 500};
    hidden.style = WS_POPUP;
    VirtualDesktop::CreateFixtureWindow(hidden);

    // The points cover overlaps won by style and by later creation, the child's inside and its
    // edge, a hidden window that must not be hit, and a point off the screen; the last two fall
    // through to the desktop window.
    const struct {
        POINT point;
        HWND expected;
    } before[] = {{{100, 100}, topmost},
                  {{200, 200}, second},
                  {{60, 200}, first},
                  {{70, 170}, inner},
                  {{300, 300}, second},
                  {{450, 450}, GetDesktopWindow()},
                  {{5000, 10}, GetDesktopWindow()}};
    for (const auto& c : before) {
        EXPECT_EQ(WindowFromPoint(c.point), c.expected) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(VirtualDesktop::ScreenPixel(200, 200), VirtualDesktop::FixtureColor(3, 50, 50));

    // Raising the first window puts it above the second, still below the topmost one.
    ASSERT_TRUE(SetWindowPos(first, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
    EXPECT_EQ(WindowFromPoint(POINT{200, 200}), first);
    EXPECT_EQ(WindowFromPoint(POINT{100, 100}), topmost);
    // The call to SetWindowPos carried no SWP_NOACTIVATE, so raising the window also made it the
    // foreground window.
    EXPECT_EQ(GetForegroundWindow(), first);
    // The overlap has been repainted by its new owner: 200 - 50 = 150 in the first window's
    // coordinates, where the second window showed (50, 50) before.
    EXPECT_EQ(VirtualDesktop::ScreenPixel(200, 200), VirtualDesktop::FixtureColor(2, 150, 150));
    EXPECT_EQ(VirtualDesktop::ScreenPixel(100, 100), VirtualDesktop::FixtureColor(1, 100, 100));
    EXPECT_TRUE(IsChild(first, inner));
    EXPECT_EQ(GetParent(inner), first);

    ShowWindow(first, SW_HIDE);
    EXPECT_EQ(WindowFromPoint(POINT{70, 170}), GetDesktopWindow()); // hidden with its parent
    // The child was not hidden itself; visibility counts the whole chain of parents.
    EXPECT_FALSE(IsWindowVisible(inner));
    EXPECT_EQ(WindowFromPoint(POINT{200, 200}), second);
}

TEST_F(DesktopTest, OwnerChainsAndOwnedWindowsStayAbove) {
    HWND main = OwnWindow(RECT{0, 0, 400, 400});
    HWND child = OwnWindow(RECT{10, 10, 60, 60}, WS_CHILD | WS_VISIBLE, main);
    HWND dialog = OwnWindow(RECT{50, 50, 200, 200}, WS_POPUP | WS_VISIBLE, main);
    // An owner given as a child window is replaced by its top-level window.
    HWND tool = OwnWindow(RECT{100, 100, 250, 250}, WS_POPUP | WS_VISIBLE, child);
    HWND nested = OwnWindow(RECT{120, 120, 180, 180}, WS_POPUP | WS_VISIBLE, dialog);
    HWND unrelated = OwnWindow(RECT{0, 0, 300, 300});
    ASSERT_TRUE(main && child && dialog && tool && nested && unrelated);

    EXPECT_EQ(GetWindow(nested, GW_OWNER), dialog);
    EXPECT_EQ(GetWindow(GetWindow(nested, GW_OWNER), GW_OWNER), main);
    // The dialog's owner is `main`, which has none, so a walk up the owners ends in null here. The
    // line after next but one checks that asking about a null window also gives null, so such a
    // loop may overshoot by one step.
    EXPECT_EQ(GetWindow(GetWindow(dialog, GW_OWNER), GW_OWNER), nullptr);
    EXPECT_EQ(GetWindow(tool, GW_OWNER), main);
    EXPECT_EQ(GetWindow(child, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindow(nullptr, GW_OWNER), nullptr);
    EXPECT_EQ(GetParent(nested), dialog); // a popup's parent is its owner
    EXPECT_EQ(GetParent(child), main);
    EXPECT_EQ(GetParent(main), nullptr);
    EXPECT_TRUE(IsChild(main, child));
    // Ownership is not parenthood: an owned popup is no child of its owner, although GetParent
    // returns that owner.
    EXPECT_FALSE(IsChild(main, dialog));

    // The unrelated window was created last and covers everything of the family.
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), unrelated);
    EXPECT_EQ(GetForegroundWindow(), unrelated);
    // Raising the owner must bring its owned windows along above it, and the four points below
    // each meet a different layer: (150, 150) lies in the dialog, the tool window and the nested
    // popup, (60, 60) just past the child's exclusive corner, (20, 20) in the child, and (350,
    // 350) in the main window alone.
    BringWindowToTop(main);
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), nested);
    EXPECT_EQ(WindowFromPoint(POINT{60, 60}), dialog);
    EXPECT_EQ(WindowFromPoint(POINT{20, 20}), child);
    EXPECT_EQ(WindowFromPoint(POINT{350, 350}), main);

    // Destroying the owner takes its owned windows along.
    ASSERT_TRUE(DestroyWindow(main));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(nested));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_TRUE(IsWindow(unrelated));
    // With the foreground window gone, the surviving window takes its place.
    EXPECT_EQ(GetForegroundWindow(), unrelated);
}

TEST_F(DesktopTest, CaptureAndPostedMessagesArriveInOrder) {
    HWND window = OwnWindow(RECT{100, 100, 300, 300});
    GrabDesktop::DispatchPending();
    // Creation and first painting went through RecordingProc too; the later checks need a list
    // that holds nothing from them.
    delivered.clear();
    // Scripted steps are played while WaitMessage waits, not when they are queued. The capture set
    // further down is therefore in force by the time they arrive, and sends all three to the
    // window although the first and last points lie outside it.
    VirtualDesktop::QueueMouseMove(50, 60); // outside the window
    VirtualDesktop::QueueButtonDown(VirtualDesktop::MouseButton::Left, 150, 160);
    VirtualDesktop::QueueButtonUp(VirtualDesktop::MouseButton::Left, 1000, 900);
    PostMessageW(window, WM_USER + 1, 1, 2);
    PostMessageW(window, WM_USER + 2, 3, 4);
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(GetCapture(), window);

    // Drain the queue before waiting: WaitMessage wakes only for messages that arrive after
    // the last look at the queue.
    std::vector<MSG> received;
    while (received.size() < 5) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            received.push_back(msg);
        } else {
            WaitMessage();
        }
    }
    // The posted messages come first even though they were queued after the input, because they
    // are in the message queue at once while the input still waits in the script.
    const UINT order[] = {WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(received[i].message, order[i]) << i;
        EXPECT_EQ(received[i].hwnd, window) << i;
    }
    // Captured input carries client coordinates, negative ones included.
    EXPECT_EQ(GET_X_LPARAM(received[2].lParam), -50);
    // The window's origin is (100, 100), so (50, 60) becomes (-50, -40). The halves of lParam are
    // signed 16-bit values; read with LOWORD, -50 would come out as 65486.
    EXPECT_EQ(GET_Y_LPARAM(received[2].lParam), -40);
    EXPECT_EQ(GET_X_LPARAM(received[3].lParam), 50);
    EXPECT_EQ(GET_Y_LPARAM(received[3].lParam), 60);
    // The key state describes the moment after the event: the left button is held in the
    // button-down message and no longer in the button-up one.
    EXPECT_EQ(received[3].wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(received[4].wParam, 0u);
    EXPECT_EQ(GET_X_LPARAM(received[4].lParam), 900);
    // `pt` stays in screen coordinates, while lParam holds 1000 - 100 = 900.
    EXPECT_EQ(received[4].pt.x, 1000);
    POINT pointer;
    GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, 1000);
    EXPECT_EQ(pointer.y, 900);
    // No wait found the script empty, so the loop above took the input from the script and not
    // from a made-up ending.
    EXPECT_EQ(VirtualDesktop::ExhaustedWaits(), 0);
    EXPECT_TRUE(delivered.empty()); // nothing was dispatched

    // WM_CAPTURECHANGED is sent to the procedure directly and not posted, so it is recorded though
    // this test dispatches nothing.
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], static_cast<UINT>(WM_CAPTURECHANGED));
    // Without capture, input over another application's window is not ours.
    Fixture(RECT{500, 500, 700, 700}, 2);
    VirtualDesktop::QueueMouseMove(600, 600);
    VirtualDesktop::QueueMouseMove(200, 200);
    // One wait plays both moves: the first yields no message for this thread and so cannot end the
    // wait, and the second at (200, 200) can.
    WaitMessage();
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), 100);
    EXPECT_EQ(VirtualDesktop::PendingScriptSteps(), 0u);
}

TEST_F(DesktopTest, ClickActivatesTheWindowUnlessTheMouseIsCaptured) {
    HWND own = OwnWindow(RECT{0, 0, 100, 100});
    HWND other = Fixture(RECT{200, 200, 400, 400}, 5);
    EXPECT_EQ(GetForegroundWindow(), own);
    SetCapture(own);
    VirtualDesktop::QueueClick(VirtualDesktop::MouseButton::Left, 300, 300);
    VirtualDesktop::QueueWake();
    // Clears the messages left from creation, so that the waits below play script steps and do not
    // return early for those.
    GrabDesktop::DispatchPending();
    WaitMessage();
    GrabDesktop::DispatchPending();
    WaitMessage();
    EXPECT_EQ(GetForegroundWindow(), own);
    // A click is two steps, button down and button up, and the wake is a third. Two waits have
    // played two of them, since under capture each half of the click arrives as a message here and
    // ends a wait.
    EXPECT_EQ(VirtualDesktop::PendingScriptSteps(), 1u);
    GrabDesktop::DispatchPending();
    WaitMessage(); // the wake
    GrabDesktop::DispatchPending();
    ReleaseCapture();
    VirtualDesktop::QueueClick(VirtualDesktop::MouseButton::Left, 300, 300);
    VirtualDesktop::QueueWake();
    // Without capture both halves of the click go to the other application and end no wait, so
    // this single wait runs on to the wake, and the click has activated the other window on the
    // way.
    WaitMessage();
    EXPECT_EQ(GetForegroundWindow(), other);
    VirtualDesktop::SetForeground(own);
    EXPECT_EQ(GetForegroundWindow(), own);
}

TEST_F(DesktopTest, WaitMessageWakesOnlyForNewMessages) {
    HWND window = OwnWindow(RECT{0, 0, 100, 100});
    GrabDesktop::DispatchPending();
    PostMessageW(window, WM_USER, 0, 0);
    PostMessageW(window, WM_USER + 1, 0, 0);
    VirtualDesktop::QueueMouseMove(10, 10);
    WaitMessage(); // the posted messages are new
    // The mouse move is still in the script: the wait returned for the posted messages and played
    // nothing.
    EXPECT_EQ(VirtualDesktop::PendingScriptSteps(), 1u);
    MSG msg;
    // A look at the queue marks everything in it as seen, not just the message it removes. The
    // next wait therefore ignores the second posted message, although it is still there to be
    // taken.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    // The second posted message was there before the look: the wait takes the next step.
    WaitMessage();
    EXPECT_EQ(VirtualDesktop::PendingScriptSteps(), 0u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(VirtualDesktop::ExhaustedWaits(), 0);
}

TEST_F(DesktopTest, ScriptedInputEndsWaitsWhenItRunsOut) {
    // Lets a wait on an empty script return, where by default it would stop the program.
    VirtualDesktop::SetIdleWaitsEnd(true);
    bool ran = false;
    // An action runs inside the wait and brings no message of its own. The wake after it ends that
    // same wait with WM_NULL, so one call gets through both steps.
    VirtualDesktop::QueueAction([&] { ran = true; });
    VirtualDesktop::QueueWake();
    WaitMessage();
    EXPECT_TRUE(ran);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_NULL));
    EXPECT_FALSE(VirtualDesktop::ScriptRanOut());

    // A tracking loop of the grabber's kind ends even though the script is empty.
    int waits = 0;
    // The loop can leave only on a button-up, and the script holds none. The virtual desktop
    // supplies it on the second idle wait, which is why exactly two waits are counted; any other
    // message on the way has to be WM_NULL.
    for (;;) {
        WaitMessage();
        ++waits;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            break;
        }
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_NULL));
    }
    EXPECT_EQ(waits, 2);
    EXPECT_TRUE(VirtualDesktop::ScriptRanOut());
    EXPECT_EQ(VirtualDesktop::ExhaustedWaits(), 2);
}

TEST_F(DesktopTest, WaitingForeverWithoutScriptStopsTheProgram) {
    // In this style the child process starts the program afresh and runs the test again up to the
    // death statement, so what comes before it is repeated there. The parent does not die and goes
    // on with its own state unchanged.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // As on Win32, one wait on an idle queue never ends: the program stops at once.
    EXPECT_DEATH(WaitMessage(), "blocks for ever on Win32");
    // A script step ends the wait as usual.
    VirtualDesktop::QueueWake();
    EXPECT_TRUE(WaitMessage());
    MSG woken;
    EXPECT_TRUE(PeekMessageW(&woken, nullptr, 0, 0, PM_REMOVE));
    // With idle waits allowed to end, a loop that keeps waiting is stopped all the same.
    VirtualDesktop::SetIdleWaitsEnd(true);
    EXPECT_DEATH(
        {
            for (;;) {
                // This loop ignores what it reads, a button-up included, so nothing in it can end
                // it. The stop has to come from WaitMessage, and the text differs from that of the
                // first case, which shows that it is the limit on idle waits that acted.
                WaitMessage();
                MSG msg;
                PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
            }
        },
        "input script ran out");
}

TEST_F(DesktopTest, HatchBrushPatternIsAlignedOnTheContextOrigin) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
    // Sixteen pixels each way hold two repeats of the 8 by 8 pattern, so the tiling is checked as
    // well as the shape.
    RECT all = {0, 0, 16, 16};
    FillRect(memory, &all, white);
    // In the default opaque mode the gaps between hatch lines take the context's background
    // colour. Red cannot be mistaken for the white laid down before.
    SetBkColor(memory, RGB(255, 0, 0));
    FillRect(memory, &all, hatch);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(GetPixel(memory, x, y), DiagCross(x, y) ? RGB(0, 0, 0) : RGB(255, 0, 0));
        }
    }
    // With a transparent background the gaps keep what was there.
    FillRect(memory, &all, white);
    SetBkMode(memory, TRANSPARENT);
    FillRect(memory, &all, hatch);
    // (1, 0) is a gap and keeps the white from the fill; (0, 0) is on a line.
    EXPECT_EQ(GetPixel(memory, 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 0, 0));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteObject(white);
    DeleteObject(hatch);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    // A window painting itself: the pattern starts at its client origin, gaps in white.
    HWND window = OwnWindow(RECT{103, 45, 123, 65}, WS_POPUP | WS_VISIBLE, nullptr, HatchProc);
    // Sends WM_PAINT straight to the procedure, so the window is painted without a message loop.
    UpdateWindow(window);
    // The origin (103, 45) is no multiple of 8 on purpose. Counted from the screen's corner, the
    // first pixel would be (7, 5) within the pattern, a gap; counted from the client origin it is
    // (0, 0), a line.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(VirtualDesktop::ScreenPixel(103 + x, 45 + y),
                      DiagCross(x, y) ? RGB(0, 0, 0) : RGB(255, 255, 255));
        }
    }
    // Also proves that HatchProc gave back the brush it made while painting.
    EXPECT_EQ(VirtualDesktop::GetResources().gdiObjects, 0);
}

TEST_F(DesktopTest, BitmapsFollowTheSelectionRules) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // A fresh memory context holds a monochrome bitmap: what it is compatible with.
    HBITMAP mono = CreateCompatibleBitmap(memory, 8, 8);
    BITMAP info;
    GetObjectW(mono, sizeof(info), &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    HBITMAP colour = CreateCompatibleBitmap(screen, 8, 8);
    GetObjectW(colour, sizeof(info), &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    // Eight pixels of 4 bytes make a row of 32 bytes.
    EXPECT_EQ(info.bmWidthBytes, 32);
    HGDIOBJ old = SelectObject(memory, colour);
    ASSERT_NE(old, nullptr);
    HDC second = CreateCompatibleDC(screen);
    EXPECT_EQ(SelectObject(second, colour), nullptr); // one context at a time
    EXPECT_FALSE(DeleteObject(colour));               // still selected
    BITMAPINFO dib = {};
    dib.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    dib.bmiHeader.biBitCount = 24;
    dib.bmiHeader.biWidth = 8;
    dib.bmiHeader.biHeight = 8;
    dib.bmiHeader.biPlanes = 1;
    // A row of eight 24-bit pixels takes 24 bytes, already a multiple of the 4 that DIB rows are
    // padded to, so eight rows need no extra room.
    std::vector<unsigned char> bits(24 * 8);
    // Returns the number of rows copied: none while the bitmap is selected into a context, and 8
    // further down once it is deselected.
    EXPECT_EQ(GetDIBits(screen, colour, 0, 8, bits.data(), &dib, DIB_RGB_COLORS), 0);
    // Monochrome to colour: 0 bits take the text colour, 1 bits the background colour.
    HGDIOBJ secondOld = SelectObject(second, mono);
    // The left half becomes 1 bits and the right half 0 bits, so columns 0 and 7 stand for the two
    // cases after the copy.
    PatBlt(second, 0, 0, 4, 8, WHITENESS);
    PatBlt(second, 4, 0, 4, 8, BLACKNESS);
    // The colours that count are those of the destination context; nothing is set on `second`,
    // which holds the monochrome source.
    SetTextColor(memory, RGB(10, 20, 30));
    SetBkColor(memory, RGB(200, 100, 50));
    BitBlt(memory, 0, 0, 8, 8, second, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(200, 100, 50));
    EXPECT_EQ(GetPixel(memory, 7, 0), RGB(10, 20, 30));
    SelectObject(memory, old);
    EXPECT_EQ(GetDIBits(screen, colour, 0, 8, bits.data(), &dib, DIB_RGB_COLORS), 8);
    EXPECT_TRUE(DeleteObject(colour));
    SelectObject(second, secondOld);
    EXPECT_TRUE(DeleteObject(mono));
    DeleteDC(second);
    DeleteDC(memory);
    EXPECT_FALSE(DeleteDC(screen)); // a context from GetDC is released, not deleted
    HWND window = OwnWindow(RECT{0, 0, 50, 50});
    EXPECT_EQ(ReleaseDC(window, screen), 0); // released with the window it came from
    // The refused calls above left the context valid, so it can still be released properly;
    // otherwise it would show up in the count at the end.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    HDC client = GetDC(window);
    EXPECT_EQ(ReleaseDC(nullptr, client), 0);
    EXPECT_EQ(ReleaseDC(window, client), 1);
    VirtualDesktop::Resources left = VirtualDesktop::GetResources();
    EXPECT_EQ(left.deviceContexts, 0);
    EXPECT_EQ(left.gdiObjects, 0);
}

TEST_F(DesktopTest, GlobalBlocksLockAndGrow) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40);
    ASSERT_NE(block, nullptr);
    auto* data = static_cast<unsigned char*>(GlobalLock(block));
    data[0] = 7;
    EXPECT_EQ(GlobalReAlloc(block, 4000, GMEM_MOVEABLE | GMEM_ZEROINIT), nullptr); // locked
    // FALSE is no failure here: GlobalUnlock returns it when the lock count reaches zero.
    EXPECT_FALSE(GlobalUnlock(block));
    HGLOBAL grown = GlobalReAlloc(block, 4000, GMEM_MOVEABLE | GMEM_ZEROINIT);
    // A moveable block keeps its handle when it grows, but its memory may move, so the old `data`
    // pointer is dead and the block has to be locked again.
    ASSERT_EQ(grown, block);
    EXPECT_EQ(GlobalSize(grown), 4000u);
    data = static_cast<unsigned char*>(GlobalLock(grown));
    EXPECT_EQ(data[0], 7);
    // The bytes from 40 on are new, and GMEM_ZEROINIT has cleared them while the first 40 kept
    // their contents.
    EXPECT_EQ(data[3999], 0);
    GlobalUnlock(grown);
    EXPECT_EQ(GlobalFree(grown), nullptr);
    EXPECT_EQ(VirtualDesktop::GetResources().globalBlocks, 0);
}

// Each failing block call says why through the last error; a call that succeeds clears it.
TEST_F(DesktopTest, FailedBlockCallsSetTheLastError) {
    constexpr DWORD NotEnoughMemory = 8;
    constexpr DWORD InvalidHandle = 6;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalReAlloc(block, 64, GMEM_MOVEABLE), nullptr); // locked: cannot move
    EXPECT_EQ(GetLastError(), NotEnoughMemory);
    EXPECT_FALSE(GlobalUnlock(block));
    // The last error separates the two meanings of FALSE from GlobalUnlock: 0 says that the block
    // is now unlocked, any other value that the call failed.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr); // freed
    EXPECT_EQ(GetLastError(), InvalidHandle);
    // GlobalFree returns null on success and hands the handle back on failure.
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GetLastError(), InvalidHandle);
    // Makes the next allocation fail, so the out-of-memory path can be reached with a request of
    // 16 bytes.
    VirtualDesktop::FailGlobalAllocs(1);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), nullptr);
    EXPECT_EQ(GetLastError(), NotEnoughMemory);
}

} // namespace

// The screen grabber on the virtual desktop: every grab mode driven by scripted mouse input, the
// grabs of the last selection after each mode, XGrab's dispatch, the area size, the frame's
// looks, the "Key pressed" relay and copies of grabbers.
#include "grab/ZelMMediaXGrab.h"
#include "host/ZelApplication.h"
#include "host/ZelPixelImage.h"
#include "host/ZelViewer.h"
#include "refhost/RefViewer.h"
#include "support/GrabDesktop.h"
#include "support/GrabberAccess.h"
#include "support/HostRef.h"
#include "support/SizedViewer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using GrabDesktop::Snapshot;
using VirtualDesktop::MouseButton;

constexpr RECT HostRect = {440, 330, 620, 460};
constexpr RECT WindowA = {40, 40, 200, 160};
constexpr RECT WindowB = {260, 40, 420, 160};

RECT WindowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

// The four frame bars around an area, 5 pixels wide: top, bottom, left, right.
std::vector<RECT> FrameBars(const RECT& a) {
    return {{a.left, a.top - 5, a.right + 5, a.top},
            {a.left - 5, a.bottom, a.right, a.bottom + 5},
            {a.left - 5, a.top - 5, a.left, a.bottom},
            {a.right, a.top, a.right + 5, a.bottom + 5}};
}

enum class Look { Hatch, Black, White, Absent };

// The on-screen parts of the frame bars around `area` show `look`; Absent: they show what
// `before` showed.
void ExpectFrame(const RECT& area, Look look, const Snapshot& before) {
    long long black = 0;
    long long white = 0;
    long long other = 0;
    long long changed = 0;
    for (const RECT& bar : FrameBars(area)) {
        for (int y = std::max<int>(bar.top, 0); y < std::min<int>(bar.bottom, before.rect.bottom);
             ++y) {
            for (int x = std::max<int>(bar.left, 0);
                 x < std::min<int>(bar.right, before.rect.right); ++x) {
                const COLORREF color = VirtualDesktop::ScreenPixel(x, y);
                black += color == 0 ? 1 : 0;
                white += color == 0xFFFFFF ? 1 : 0;
                other += color != 0 && color != 0xFFFFFF ? 1 : 0;
                changed += color != before.At(x, y) ? 1 : 0;
            }
        }
    }
    switch (look) {
    case Look::Hatch:
        EXPECT_GT(black, 0);
        EXPECT_GT(white, 0);
        EXPECT_EQ(other, 0);
        break;
    case Look::Black:
        EXPECT_GT(black, 0);
        EXPECT_EQ(white + other, 0);
        break;
    case Look::White:
        EXPECT_GT(white, 0);
        EXPECT_EQ(black + other, 0);
        break;
    case Look::Absent:
        EXPECT_EQ(changed, 0);
        break;
    }
}

class Grabber : public ::testing::Test {
protected:
    void SetUp() override {
        GrabDesktop::ResetScreen(640, 480);
        VirtualDesktop::FixtureWindow fixture;
        fixture.rect = WindowA;
        fixture.seed = 2;
        _a = VirtualDesktop::CreateFixtureWindow(fixture);
        fixture.rect = WindowB;
        fixture.seed = 3;
        fixture.application = 2;
        _b = VirtualDesktop::CreateFixtureWindow(fixture);
        ASSERT_TRUE(_a && _b);
    }

    // The host window (of this thread) in front, then the grabber.
    void StartHost(HWND owner = nullptr) {
        _host = GrabDesktop::CreateHostWindow(HostRect, owner);
        ASSERT_NE(_host, nullptr);
        VirtualDesktop::SetForeground(_host);
        GrabDesktop::DispatchPending();
        _before = GrabDesktop::Take();
        _windows = VirtualDesktop::GetResources().windows;
        _grabber = std::make_unique<ZelMMediaXGrab>(nullptr, nullptr);
    }

    void TearDown() override {
        if (_grabber) {
            _grabber.reset();
            GrabDesktop::DispatchPending();
            EXPECT_EQ(VirtualDesktop::GetResources().windows, _windows);
            if (_checkScreenAtEnd) {
                GrabDesktop::ExpectScreenAsBefore(_before, "after the grabber is gone");
            }
        }
        EXPECT_EQ(VirtualDesktop::PendingScriptSteps(), 0u);
    }

    // Scripts of the interactive grabs. A new grab resets the selection and waits for one
    // message first; a leading wake serves that wait (the loops drop it when messages left by
    // the reset end the wait instead). Grabs without interaction need no script: a wait that
    // finds nothing ends by itself.
    void ScriptDrag(POINT press, POINT release) {
        VirtualDesktop::QueueWake();
        VirtualDesktop::QueueButtonDown(MouseButton::Left, press.x, press.y);
        VirtualDesktop::QueueMouseMove(release.x, release.y);
        VirtualDesktop::QueueButtonUp(MouseButton::Left, release.x, release.y);
    }
    void ScriptPick(HWND window) {
        const RECT rect = WindowRect(window);
        const int x = (rect.left + rect.right) / 2;
        const int y = (rect.top + rect.bottom) / 2;
        VirtualDesktop::QueueWake();
        VirtualDesktop::QueueButtonDown(MouseButton::Left, 600, 440);
        VirtualDesktop::QueueMouseMove(x, y);
        VirtualDesktop::QueueButtonUp(MouseButton::Left, x, y);
    }
    void ScriptCancelledPick() {
        VirtualDesktop::QueueWake();
        VirtualDesktop::QueueButtonDown(MouseButton::Left, 600, 440);
        VirtualDesktop::QueueMouseMove(120, 100);
        VirtualDesktop::QueueButtonDown(MouseButton::Right, 120, 100);
    }
    void ScriptPlace(int x, int y) {
        VirtualDesktop::QueueWake();
        VirtualDesktop::QueueMouseMove(x, y);
        VirtualDesktop::QueueButtonDown(MouseButton::Left, x, y);
        VirtualDesktop::QueueButtonUp(MouseButton::Left, x, y);
    }

    // The last grab as an image shows the screen rectangle.
    void ExpectLastGrabShows(const RECT& rect) {
        HostRef<ZelPixelImage> image(_grabber->GetXGrabPixelImage());
        GrabDesktop::ExpectImageShowsScreen(image.get(), rect);
    }

    HWND _a = nullptr;
    HWND _b = nullptr;
    HWND _host = nullptr;
    Snapshot _before;
    int _windows = 0;
    bool _checkScreenAtEnd = true;
    std::unique_ptr<ZelMMediaXGrab> _grabber;
};

const RECT FullScreen = {0, 0, 640, 480};

TEST_F(Grabber, FreshGrabberGrabsTheCurrentViewerAndHasNoImage) {
    StartHost();
    EXPECT_EQ(_grabber->GetGrabMode(), GrabCurrentViewer);
    EXPECT_EQ(ZelMMediaXGrab::GetInstance(), _grabber.get());
    int width = 0;
    int height = 0;
    EXPECT_EQ(_grabber->GetXGrabAreaSize(width, height), 0);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
}

TEST_F(Grabber, FullScreenAndItsRepeats) {
    StartHost();
    ScriptDrag({100, 100}, {300, 250});
    ASSERT_EQ(_grabber->XGrabAreaRectangle(), 1);
    ASSERT_EQ(_grabber->XGrabFullScreen(), 1);
    // No selection mark is left: the frame's look cannot be changed.
    EXPECT_EQ(_grabber->SetXGrabAreaVisible(), 0);
    EXPECT_EQ(_grabber->SetXGrabAreaHiden(), 0);
    EXPECT_EQ(_grabber->GetGrabMode(), GrabFullScreen);
    ExpectLastGrabShows(FullScreen);
    // No frame.
    EXPECT_EQ(VirtualDesktop::GetResources().windows, _windows);

    // No window, area or fixed area is left to repeat.
    EXPECT_EQ(_grabber->XGrabWindowFromLastSelection(), 0);
    EXPECT_EQ(_grabber->XGrabAreaRectangleFromLastSelection(), 0);
    EXPECT_EQ(_grabber->XGrabFixedAreaRectangleFromLastSelection(), 0);
    VirtualDesktop::SetScreenPixel(10, 470, RGB(1, 2, 3));
    EXPECT_EQ(_grabber->XGrabFullScreenFromLastSelection(), 1);
    ExpectLastGrabShows(FullScreen);

    int width = 0;
    int height = 0;
    EXPECT_EQ(_grabber->GetXGrabAreaSize(width, height), 1);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    _checkScreenAtEnd = false; // a pixel was painted on the screen
}

TEST_F(Grabber, AreaRectangleFramesTheAreaAndRepeats) {
    StartHost();
    const RECT area = {50, 60, 250, 200};
    ScriptDrag({250, 200}, {50, 60});
    ASSERT_EQ(_grabber->XGrabAreaRectangle(), 1);
    EXPECT_EQ(_grabber->GetGrabMode(), GrabAreaRectangle);
    ExpectLastGrabShows(area);
    ExpectFrame(area, Look::Hatch, _before);

    EXPECT_EQ(_grabber->XGrabAreaRectangleFromLastSelection(), 1);
    ExpectLastGrabShows(area);
    EXPECT_EQ(_grabber->XGrabFixedAreaRectangleFromLastSelection(), 1);
    ExpectLastGrabShows(area);
    EXPECT_EQ(_grabber->XGrabFullScreenFromLastSelection(), 1);
    ExpectLastGrabShows(FullScreen);
    // The repeats leave the frame where it was.
    ExpectFrame(area, Look::Hatch, _before);

    // Black, white, black.
    for (Look look : {Look::Black, Look::White, Look::Black}) {
        EXPECT_EQ(_grabber->SetXGrabAreaVisible(), 1);
        ExpectFrame(area, look, _before);
    }
    EXPECT_EQ(_grabber->SetXGrabAreaHiden(), 1);
    ExpectFrame(area, Look::Absent, _before);
    // Hidden windows stay hidden when repainted.
    EXPECT_EQ(_grabber->SetXGrabAreaVisible(), 1);
    ExpectFrame(area, Look::Absent, _before);

    int width = 0;
    int height = 0;
    EXPECT_EQ(_grabber->GetXGrabAreaSize(width, height), 1);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 140);
}

TEST_F(Grabber, AreaClickWithoutMovementGrabsNothingAndKeepsTheLastBitmap) {
    StartHost();
    ASSERT_EQ(_grabber->XGrabFullScreen(), 1);
    VirtualDesktop::QueueWake();
    VirtualDesktop::QueueClick(MouseButton::Left, 300, 300);
    EXPECT_EQ(_grabber->XGrabAreaRectangle(), 0);
    EXPECT_EQ(VirtualDesktop::GetResources().windows, _windows);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the click");
    ExpectLastGrabShows(FullScreen);
}

TEST_F(Grabber, PickedWindowIsCapturedFramedAndRepeated) {
    StartHost();
    ScriptPick(_a);
    ASSERT_EQ(_grabber->XGrabWindow(), 1);
    EXPECT_EQ(_grabber->GetGrabMode(), GrabWindow);
    ExpectLastGrabShows(WindowA);
    {
        // The window's own pattern, not an outline.
        HostRef<ZelPixelImage> image(_grabber->GetXGrabPixelImage());
        ASSERT_NE(image.get(), nullptr);
        const unsigned char* top = image.get()->GetPixelsToRead() + (119 * 160 + 0) * 4;
        EXPECT_EQ(RGB(top[0], top[1], top[2]), VirtualDesktop::FixtureColor(2, 0, 0));
    }
    ExpectFrame(WindowA, Look::Hatch, _before);
    EXPECT_EQ(_grabber->SetXGrabAreaVisible(), 1);
    ExpectFrame(WindowA, Look::Black, _before);

    EXPECT_EQ(_grabber->XGrabWindowFromLastSelection(), 1);
    ExpectLastGrabShows(WindowA);
    ExpectFrame(WindowA, Look::Black, _before);
    EXPECT_EQ(_grabber->XGrabActiveWindowFromLastSelection(), 1);
    ExpectLastGrabShows(WindowA);

    // A cancelled pick grabs the window picked last.
    ScriptCancelledPick();
    ASSERT_EQ(_grabber->XGrabWindow(), 1);
    ExpectLastGrabShows(WindowA);
    ExpectFrame(WindowA, Look::Hatch, _before);
}

// Picking never makes the picked window of another application the foreground window, so the
// next pick still gets the mouse capture (on Win32 it would otherwise wait for ever).
TEST_F(Grabber, TwoPicksInARowOfAnotherApplicationsWindows) {
    StartHost();
    const HWND host = GetForegroundWindow();
    ScriptPick(_a);
    ASSERT_EQ(_grabber->XGrabWindow(), 1);
    EXPECT_EQ(GetForegroundWindow(), host);
    EXPECT_EQ(_grabber->XGrabWindowFromLastSelection(), 1);
    EXPECT_EQ(GetForegroundWindow(), host);
    ScriptPick(_b);
    ASSERT_EQ(_grabber->XGrabWindow(), 1);
    ExpectLastGrabShows(WindowB);
    EXPECT_EQ(GetForegroundWindow(), host);
}

TEST_F(Grabber, CancelledFirstPickWithoutOwnerGrabsNothing) {
    StartHost();
    ASSERT_EQ(_grabber->XGrabFullScreen(), 1);
    ScriptCancelledPick();
    EXPECT_EQ(_grabber->XGrabWindow(), 0);
    EXPECT_EQ(VirtualDesktop::GetResources().windows, _windows);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the cancelled pick");
    EXPECT_EQ(_grabber->XGrabWindowFromLastSelection(), 0);
    ExpectLastGrabShows(FullScreen);
}

// A window picked earlier and destroyed since is no fallback.
TEST_F(Grabber, CancelledPickAfterTheLastPickedWindowIsGoneGrabsNothing) {
    StartHost();
    ScriptPick(_a);
    ASSERT_EQ(_grabber->XGrabWindow(), 1);
    VirtualDesktop::DestroyFixtureWindow(_a);
    --_windows;
    ScriptCancelledPick();
    EXPECT_EQ(_grabber->XGrabWindow(), 0);
    EXPECT_EQ(_grabber->XGrabWindowFromLastSelection(), 0);
    _checkScreenAtEnd = false; // the window is gone
}

TEST_F(Grabber, ReleaseOverTheForegroundWindowPicksNothing) {
    StartHost();
    VirtualDesktop::QueueWake();
    VirtualDesktop::QueueButtonDown(MouseButton::Left, 600, 440);
    VirtualDesktop::QueueMouseMove(120, 100);
    VirtualDesktop::QueueMouseMove(500, 400);
    VirtualDesktop::QueueButtonUp(MouseButton::Left, 500, 400);
    EXPECT_EQ(_grabber->XGrabWindow(), 0);
    GrabDesktop::ExpectScreenAsBefore(_before, "after the pick");
}

TEST_F(Grabber, ActiveWindowIsTheForegroundWindow) {
    StartHost();
    ASSERT_EQ(_grabber->XGrabActiveWindow(), 1);
    EXPECT_EQ(_grabber->GetGrabMode(), GrabActiveWindow);
    ExpectLastGrabShows(HostRect);
    ExpectFrame(HostRect, Look::Hatch, _before);
    EXPECT_EQ(_grabber->XGrabActiveWindowFromLastSelection(), 1);
    ExpectLastGrabShows(HostRect);
    EXPECT_EQ(_grabber->XGrabWindowFromLastSelection(), 1);
    ExpectLastGrabShows(HostRect);
}

// With a foreground window owned by a window that has an owner itself, the active window is
// the owner's owner, and it is also the first fallback of a cancelled pick.
TEST_F(Grabber, ActiveWindowIsTheOwnerOfTheOwner) {
    VirtualDesktop::FixtureWindow fixture;
    fixture.rect = RECT{40, 200, 200, 300};
    fixture.seed = 6;
    fixture.application = 3;
    HWND outer = VirtualDesktop::CreateFixtureWindow(fixture);
    fixture.rect = RECT{260, 200, 420, 300};
    fixture.seed = 7;
    fixture.owner = outer;
    HWND inner = VirtualDesktop::CreateFixtureWindow(fixture);
    StartHost(inner);
    ASSERT_EQ(GetWindow(GetWindow(_host, GW_OWNER), GW_OWNER), outer);

    ASSERT_EQ(_grabber->XGrabActiveWindow(), 1);
    ExpectLastGrabShows(RECT{40, 200, 200, 300});

    ScriptCancelledPick();
    ASSERT_EQ(_grabber->XGrabWindow(), 1);
    ExpectLastGrabShows(RECT{40, 200, 200, 300});
}

TEST_F(Grabber, FixedAreaWithCoordinatesAndWithout) {
    ZelInteractiveApplication* application = new ZelInteractiveApplication();
    ZelApplication::SetMainApplication(application);
    StartHost();
    int coordinates[4] = {7, 8, 200, 100};
    ScriptPlace(300, 300);
    ASSERT_EQ(_grabber->XGrabFixedAreaRectangle(coordinates), 1);
    EXPECT_EQ(_grabber->GetGrabMode(), GrabFixedAreaRectangle);
    const RECT area = {200, 250, 400, 350};
    ExpectLastGrabShows(area);
    ExpectFrame(area, Look::Hatch, _before);
    EXPECT_GE(application->GetUpdateDisplayCount(), 1);

    EXPECT_EQ(_grabber->XGrabFixedAreaRectangleFromLastSelection(), 1);
    ExpectLastGrabShows(area);
    EXPECT_EQ(_grabber->XGrabAreaRectangleFromLastSelection(), 1);
    ExpectLastGrabShows(area);

    // Null coordinates: an area of the screen's size, the whole screen wherever it is placed.
    ScriptPlace(100, 400);
    ASSERT_EQ(_grabber->XGrabFixedAreaRectangle(nullptr), 1);
    ExpectLastGrabShows(FullScreen);
    ZelApplication::SetMainApplication(nullptr);
    application->Release();
}

// An area without pixels cannot be placed: no loop runs and nothing is grabbed.
TEST_F(Grabber, FixedAreaWithoutPixelsGrabsNothing) {
    StartHost();
    int coordinates[4] = {0, 0, 0, 100};
    EXPECT_EQ(_grabber->XGrabFixedAreaRectangle(coordinates), 0);
    coordinates[2] = 100;
    coordinates[3] = -5;
    EXPECT_EQ(_grabber->XGrabFixedAreaRectangle(coordinates), 0);
    EXPECT_EQ(VirtualDesktop::GetResources().windows, _windows);
}

TEST_F(Grabber, XGrabOfTheFixedAreaUsesTheVideoCoordinates) {
    StartHost();
    int coordinates[4] = {0, 0, 120, 90};
    _grabber->SetVideoCoordinates(coordinates);
    coordinates[2] = 1; // the grabber keeps its own copy
    ScriptPlace(630, 10);
    ASSERT_EQ(_grabber->XGrab(GrabFixedAreaRectangle), 1);
    ExpectLastGrabShows(RECT{520, 0, 640, 90});

    _grabber->SetVideoCoordinates(nullptr);
    EXPECT_EQ(ZelMMediaXGrabTest::VideoCoordinates(*_grabber), nullptr);
    ScriptPlace(320, 240);
    ASSERT_EQ(_grabber->XGrab(GrabFixedAreaRectangle), 1);
    ExpectLastGrabShows(FullScreen);
}

TEST_F(Grabber, XGrabDispatchesTheScreenModes) {
    StartHost();
    ScriptDrag({100, 100}, {300, 250});
    ASSERT_EQ(_grabber->XGrab(GrabAreaRectangle), 1);
    ExpectLastGrabShows(RECT{100, 100, 300, 250});
    ASSERT_EQ(_grabber->XGrab(GrabFullScreen), 1);
    ExpectLastGrabShows(FullScreen);
    EXPECT_EQ(_grabber->GetGrabMode(), GrabFullScreen);
    ASSERT_EQ(_grabber->XGrab(GrabActiveWindow), 1);
    ExpectLastGrabShows(HostRect);
    ScriptPick(_b);
    ASSERT_EQ(_grabber->XGrab(GrabWindow), 1);
    ExpectLastGrabShows(WindowB);
    // The repeat follows the mode of the last request.
    EXPECT_EQ(_grabber->XGrabFromLastSelection(), 1);
    ExpectLastGrabShows(WindowB);
}

// Modes outside 2 to 6 destroy the frame, grab the current viewer and keep the mode.
TEST_F(Grabber, XGrabOfOtherModesGrabsTheCurrentViewer) {
    RefViewer* viewer = RefViewer::Create(RefLayout::Single, 64, 48);
    ASSERT_NE(viewer, nullptr);
    StartHost();
    _grabber->SetCurrentViewer(viewer);
    const int modes[] = {0, 1, 7};
    for (int mode : modes) {
        ScriptDrag({100, 100}, {300, 250});
        ASSERT_EQ(_grabber->XGrabAreaRectangle(), 1);
        ExpectFrame(RECT{100, 100, 300, 250}, Look::Hatch, _before);

        EXPECT_EQ(_grabber->XGrab(static_cast<GrabMode>(mode)), 1) << mode;
        EXPECT_EQ(_grabber->GetGrabMode(), GrabAreaRectangle) << mode;
        ExpectFrame(RECT{100, 100, 300, 250}, Look::Absent, _before);
        HostRef<ZelPixelImage> image(_grabber->GetXGrabPixelImage());
        ASSERT_NE(image.get(), nullptr);
        int width = 0;
        int height = 0;
        image.get()->GetSize(width, height);
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 48);
        // While the viewer image is stored, the size is the image's.
        EXPECT_EQ(_grabber->GetXGrabAreaSize(width, height), 1);
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 48);
    }
    // The repeat of the area mode gives up the viewer image and captures the screen again.
    EXPECT_EQ(_grabber->XGrabFromLastSelection(), 1);
    EXPECT_EQ(ZelMMediaXGrabTest::StoredImage(*_grabber), nullptr);
    ExpectLastGrabShows(RECT{100, 100, 300, 250});

    // The direct screen entries leave a stored viewer image in place.
    _grabber->SetGrabMode(static_cast<GrabMode>(7));
    ASSERT_EQ(_grabber->XGrabFromLastSelection(), 1);
    ASSERT_EQ(_grabber->XGrabFullScreen(), 1);
    HostRef<ZelPixelImage> image(_grabber->GetXGrabPixelImage());
    ASSERT_NE(image.get(), nullptr);
    int width = 0;
    int height = 0;
    image.get()->GetSize(width, height);
    EXPECT_EQ(width, 64);
    viewer->Release();
}

TEST_F(Grabber, AreaSizeOfTheViewerIsCutTowardZero) {
    StartHost();
    SizedViewer viewer(800.7f, 600.2f);
    _grabber->SetCurrentViewer(&viewer);
    int width = 0;
    int height = 0;
    EXPECT_EQ(_grabber->GetXGrabAreaSize(width, height), 1);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    SizedViewer empty(0.5f, 100.0f);
    _grabber->SetCurrentViewer(&empty);
    EXPECT_EQ(_grabber->GetXGrabAreaSize(width, height), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 100);
}

TEST_F(Grabber, ImageFromLastSelectionNeedsAnApplication) {
    StartHost();
    ASSERT_EQ(_grabber->XGrabFullScreen(), 1);
    EXPECT_EQ(_grabber->GetImageGrabFromLastSelection(), nullptr);

    ZelInteractiveApplication* application = new ZelInteractiveApplication();
    ZelMMediaXGrab withApplication(application, nullptr);
    ASSERT_EQ(withApplication.XGrabFullScreen(), 1);
    HostRef<ZelPixelImage> image(withApplication.GetImageGrabFromLastSelection());
    GrabDesktop::ExpectImageShowsScreen(image.get(), FullScreen);
    application->Release();

    // The default constructor takes the host's main application, of whatever kind.
    ZelApplication* main = new ZelApplication();
    ZelApplication::SetMainApplication(main);
    ZelMMediaXGrab withMain;
    EXPECT_EQ(ZelMMediaXGrab::GetInstance(), &withMain);
    ASSERT_EQ(withMain.XGrabFullScreen(), 1);
    HostRef<ZelPixelImage> again(withMain.GetImageGrabFromLastSelection());
    GrabDesktop::ExpectImageShowsScreen(again.get(), FullScreen);
    ZelApplication::SetMainApplication(nullptr);
    main->Release();
}

// ---- "Key pressed" ----

struct KeyLog {
    int calls = 0;
    ZelCallbackManager* sender = nullptr;
    std::string event;
    char key = 0;
};

void RecordKey(ZelCallbackManager* sender, const char* event, ZelNotification*, void*,
               void* clientData) {
    KeyLog* log = static_cast<KeyLog*>(clientData);
    ++log->calls;
    log->sender = sender;
    log->event = event;
    log->key = ZelMMediaXGrab::GetKeyPressed();
}

TEST_F(Grabber, KeyPressedReachesTheRegisteredGrabberOnly) {
    StartHost();
    EXPECT_STREQ(ZelMMediaXGrab::KeyPressedMessage(), "Key pressed");
    KeyLog first;
    _grabber->AddCallback(ZelMMediaXGrab::KeyPressedMessage(), RecordKey, &first);
    _grabber->KeyPressed('k');
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.sender, _grabber.get());
    EXPECT_EQ(first.event, "Key pressed");
    EXPECT_EQ(first.key, 'k');

    // A later grabber is the registered one: the dispatch goes to it, whoever is called.
    KeyLog second;
    {
        ZelMMediaXGrab later(nullptr, nullptr);
        EXPECT_EQ(ZelMMediaXGrab::GetInstance(), &later);
        later.AddCallback(ZelMMediaXGrab::KeyPressedMessage(), RecordKey, &second);
        _grabber->KeyPressed('x');
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(second.calls, 1);
        EXPECT_EQ(second.key, 'x');
    }
    // Destroyed: it is no longer registered and no callback runs.
    EXPECT_EQ(ZelMMediaXGrab::GetInstance(), nullptr);
    _grabber->KeyPressed('a');
    EXPECT_EQ(ZelMMediaXGrab::GetKeyPressed(), 'a');
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

// ---- Copies ----

TEST_F(Grabber, CopiesShareTheImageAndCopyTheCoordinates) {
    RefViewer* viewer = RefViewer::Create(RefLayout::Single, 32, 24);
    ASSERT_NE(viewer, nullptr);
    StartHost();
    _grabber->SetCurrentViewer(viewer);
    int coordinates[4] = {1, 2, 30, 40};
    _grabber->SetVideoCoordinates(coordinates);
    ASSERT_EQ(_grabber->XGrabCurrentViewer(), 1);
    ZelPixelImage* stored = ZelMMediaXGrabTest::StoredImage(*_grabber);
    ASSERT_NE(stored, nullptr);
    {
        ZelMMediaXGrab copy(*_grabber);
        EXPECT_EQ(ZelMMediaXGrab::GetInstance(), &copy);
        EXPECT_EQ(ZelMMediaXGrabTest::StoredImage(copy), stored);
        EXPECT_EQ(stored->AddRef(), 3u); // original, copy and this test
        stored->Release();
        const int* copied = ZelMMediaXGrabTest::VideoCoordinates(copy);
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, ZelMMediaXGrabTest::VideoCoordinates(*_grabber));
        EXPECT_EQ(copied[2], 30);
        EXPECT_EQ(copied[3], 40);

        ZelMMediaXGrab assigned(nullptr, nullptr);
        ASSERT_EQ(assigned.XGrabCurrentViewer(), 0);
        assigned.SetCurrentViewer(viewer);
        ASSERT_EQ(assigned.XGrabCurrentViewer(), 1);
        ZelPixelImage* own = ZelMMediaXGrabTest::StoredImage(assigned);
        own->AddRef();
        assigned = copy;
        EXPECT_EQ(own->Release(), 0u); // the assignment gave up the old image
        EXPECT_EQ(ZelMMediaXGrabTest::StoredImage(assigned), stored);
        assigned = assigned;
        EXPECT_EQ(stored->AddRef(), 4u);
        stored->Release();
    }
    EXPECT_EQ(stored->AddRef(), 2u);
    stored->Release();
    HostRef<ZelPixelImage> image(_grabber->GetXGrabPixelImage());
    ASSERT_NE(image.get(), nullptr);
    viewer->Release();
}

} // namespace

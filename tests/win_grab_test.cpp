// The screen grabber on the real Win32 (the Windows build, run under Wine on an X server): every
// grab mode compared with the X server's own screenshot of the same moment (xwd -root), on known
// content: the root window painted by an X client (xsetroot), a window of this program on its
// main thread (the host's foreground window) and two windows of a second thread (another
// application's). The interactive grabs are driven by SendInput from a third thread. A grab that
// waits for ever stops the program through a watchdog that names the step.
//
// Needs an X server (DISPLAY) with xwd and xsetroot; scripts/run-wine-tests provides both.
#include "grab/ScreenCapture.h"
#include "grab/SelectionGeometry.h"
#include "grab/SelectionWindow.h"
#include "grab/ZelMMediaXGrab.h"
#include "host/ZelPixelImage.h"
#include "support/HostRef.h"
#include "support/PixelBytes.h"
#include "support/WinDesktop.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ZelMMediaGrab;

// ---- Comparisons ------------------------------------------------------------------------------

// Pixels of the image (RGBA or RGB, rows from the bottom) that differ from the screenshot over
// the screen rectangle of the same size; pixels of the rectangle outside the screen are not
// compared. -1 when the sizes differ.
long Differences(ZelPixelImage* image, const Screenshot& shot, const RECT& rect) {
    if (!image || shot.pixels.empty())
        return -1;
    int width = 0, height = 0;
    image->GetSize(width, height);
    if (width != rect.right - rect.left || height != rect.bottom - rect.top)
        return -1;
    const int bytes = PixelBytes(*image);
    const unsigned char* pixels = image->GetPixelsToRead();
    long differences = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = rect.left + x, sy = rect.top + y;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
                continue;
            const unsigned char* p = pixels + (std::size_t(height - 1 - y) * width + x) * bytes;
            const std::uint32_t rgb = std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
            differences += rgb != shot.At(sx, sy);
        }
    return differences;
}

RECT WindowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

class WinGrab : public PatternDesktopTest {
protected:
    void SetUp() override {
        SetForegroundWindow(_host);
        PumpFor(100);
        Watchdog watchdog("constructing the test's grabber", 10);
        _grabber = new ZelMMediaXGrab();
        _grabber->SetCursorGrab(0);
    }
    void TearDown() override {
        delete _grabber;
        PumpFor(100);
    }

    // The last grab against a screenshot taken now, over the rectangle.
    void ExpectLastGrabShows(const RECT& rect, const char* what) {
        const Screenshot shot = TakeScreenshot();
        ASSERT_FALSE(shot.pixels.empty()) << "no screenshot";
        HostRef<ZelPixelImage> image(_grabber->GetXGrabPixelImage());
        ASSERT_TRUE(image) << what;
        int width = 0, height = 0;
        image->GetSize(width, height);
        EXPECT_EQ(Differences(image.get(), shot, rect), 0)
            << what << ": grab " << width << "x" << height << ", rectangle "
            << rect.right - rect.left << "x" << rect.bottom - rect.top << ", screen " << shot.width
            << "x" << shot.height;
    }

    ZelMMediaXGrab* _grabber = nullptr;
};

TEST_F(WinGrab, GrabberIsMadeWithoutWaitingOnAnIdleQueue) {
    PumpFor(50);
    Watchdog watchdog("constructing a grabber with nothing queued", 10);
    ZelMMediaXGrab second;
    ZelMMediaXGrab third;
    SUCCEED();
}

TEST_F(WinGrab, FullScreenAndItsRepeat) {
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    {
        Watchdog watchdog("full-screen grab");
        ASSERT_EQ(_grabber->XGrabFullScreen(), 1);
    }
    ExpectLastGrabShows(screen, "full screen");
    ASSERT_EQ(_grabber->XGrabFullScreenFromLastSelection(), 1);
    ExpectLastGrabShows(screen, "full screen repeated");
    ASSERT_EQ(_grabber->XGrabFromLastSelection(), 1);
    ExpectLastGrabShows(screen, "last selection");
}

TEST_F(WinGrab, RectanglesPartlyOffScreen) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const RECT rects[] = {{-40, -30, 200, 150},
                          {width - 100, height - 60, width + 50, height + 40}};
    for (const RECT& rect : rects) {
        ASSERT_EQ(StoreLastBitmap(CaptureScreenRect(rect)), 1);
        HostRef<ZelPixelImage> image(MakePixelImageFromLastBitmap());
        const Screenshot shot = TakeScreenshot();
        // The capture is the part on the screen.
        const RECT visible = {std::max(rect.left, 0L), std::max(rect.top, 0L),
                              std::min(rect.right, LONG(width)),
                              std::min(rect.bottom, LONG(height))};
        EXPECT_EQ(Differences(image.get(), shot, visible), 0)
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
}

TEST_F(WinGrab, ActiveWindowAndItsRepeat) {
    {
        Watchdog watchdog("active-window grab");
        ASSERT_EQ(_grabber->XGrabActiveWindow(), 1);
    }
    ExpectLastGrabShows(WindowRect(_host), "active window");
    ASSERT_EQ(_grabber->XGrabActiveWindowFromLastSelection(), 1);
    ExpectLastGrabShows(WindowRect(_host), "active window repeated");
}

TEST_F(WinGrab, RubberBandAndItsRepeat) {
    const RECT band = {600, 420, 900, 620};
    {
        Watchdog watchdog("rubber band");
        InputScript hand({{InputStep::Move, 600, 420},
                          {InputStep::Down, 600, 420},
                          {InputStep::Move, 700, 500},
                          {InputStep::Move, 900, 620},
                          {InputStep::Up, 900, 620}},
                         true);
        ASSERT_EQ(_grabber->XGrabAreaRectangle(), 1);
    }
    ExpectLastGrabShows(band, "rubber band");
    ASSERT_EQ(_grabber->XGrabAreaRectangleFromLastSelection(), 1);
    ExpectLastGrabShows(band, "rubber band repeated");
}

TEST_F(WinGrab, FixedAreaAndItsRepeat) {
    int coordinates[4] = {0, 0, 200, 120};
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const RECT area = ToRect(PlaceFixedArea({700, 650}, 200, 120, width, height));
    {
        Watchdog watchdog("fixed area");
        InputScript hand({{InputStep::Move, 650, 600},
                          {InputStep::Move, 700, 650},
                          {InputStep::Down, 700, 650},
                          {InputStep::Up, 700, 650}},
                         true);
        ASSERT_EQ(_grabber->XGrabFixedAreaRectangle(coordinates), 1);
    }
    ExpectLastGrabShows(area, "fixed area");
    ASSERT_EQ(_grabber->XGrabFixedAreaRectangleFromLastSelection(), 1);
    ExpectLastGrabShows(area, "fixed area repeated");
}

// Two picks in a row of another thread's windows: on Win32 a picked window that became the
// foreground window takes the next pick's mouse capture, and that pick waits for ever.
TEST_F(WinGrab, PicksOfAnotherThreadsWindowsTwiceInARow) {
    const RECT targets[] = {kOtherA, kOtherB};
    for (const RECT& target : targets) {
        {
            Watchdog watchdog("window pick");
            const int x = (target.left + target.right) / 2, y = (target.top + target.bottom) / 2;
            InputScript hand({{InputStep::Move, 200, 200},
                              {InputStep::Down, 200, 200},
                              {InputStep::Move, 300, 250},
                              {InputStep::Move, x, y},
                              {InputStep::Up, x, y}});
            ASSERT_EQ(_grabber->XGrabWindow(), 1);
        }
        EXPECT_EQ(GetForegroundWindow(), _host) << "the picked window was activated";
        ExpectLastGrabShows(target, "picked window");
        ASSERT_EQ(_grabber->XGrabWindowFromLastSelection(), 1);
        ExpectLastGrabShows(target, "picked window repeated");
    }
}

// The frame around a picked window, read back from the screen as soon as the grab returns,
// without this thread handling any message: all four bars are there, hatched in black and
// white; shown solid, they are black.
TEST_F(WinGrab, FrameBarsArePaintedWhenTheGrabReturns) {
    {
        Watchdog watchdog("window pick for the frame");
        InputScript hand({{InputStep::Move, 200, 200},
                          {InputStep::Down, 200, 200},
                          {InputStep::Move, 660, 220},
                          {InputStep::Up, 660, 220}});
        ASSERT_EQ(_grabber->XGrabWindow(), 1);
    }
    const std::array<GrabRect, 4> bars = ComputeFrameBarRects(
        {kOtherA.left, kOtherA.top, kOtherA.right, kOtherA.bottom}, DefaultFrameWidth);
    const Screenshot hatched = TakeScreenshot();
    ASSERT_FALSE(hatched.pixels.empty());
    for (int bar = 0; bar < 4; ++bar) {
        const Colours colours = ColoursOf(hatched, bars[bar]);
        EXPECT_EQ(colours.other, 0) << "bar " << bar << " not painted";
        EXPECT_GT(colours.black, 0) << "bar " << bar;
        EXPECT_GT(colours.white, 0) << "bar " << bar;
    }
    ASSERT_EQ(_grabber->SetXGrabAreaVisible(), 1);
    const Screenshot solid = TakeScreenshot();
    for (int bar = 0; bar < 4; ++bar) {
        const Colours colours = ColoursOf(solid, bars[bar]);
        EXPECT_EQ(colours.other + colours.white, 0) << "bar " << bar << " not solid black";
    }
    ASSERT_EQ(_grabber->SetXGrabAreaHiden(), 1);
}

} // namespace

// Test helpers of the screen grabber on the virtual desktop: a fresh screen, a window of the
// test's own thread standing for the host's window, screen snapshots and their comparison, the
// colour of an inverted pixel, and the check that a grabbed image shows what the screen shows.
#ifndef GRABDESKTOP_H
#define GRABDESKTOP_H

#include "host/ZelPixelImage.h"
#include "win32/VirtualDesktop.h"
#include "win32/ZelWin32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace GrabDesktop {

// A screen of width x height at bitsPerPixel, the other settings left at their defaults.
inline VirtualDesktop::ScreenConfig ScreenOf(int width, int height, int bitsPerPixel) {
    VirtualDesktop::ScreenConfig config;
    config.width = width;
    config.height = height;
    config.bitsPerPixel = bitsPerPixel;
    return config;
}

// A fresh virtual desktop of width x height at bitsPerPixel, with no windows.
inline void ResetScreen(int width, int height, int bitsPerPixel) {
    VirtualDesktop::Reset(ScreenOf(width, height, bitsPerPixel));
}

// The same at the default colour depth.
inline void ResetScreen(int width, int height) {
    ResetScreen(width, height, VirtualDesktop::ScreenConfig().bitsPerPixel);
}

inline LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A visible popup window of the calling thread, optionally owned; painted with the window
// colour. The class is registered on first use after each desktop reset.
inline HWND CreateHostWindow(const RECT& rect, HWND owner = nullptr) {
    static const WCHAR className[] = u"GrabTestHostWindow";
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HostWindowProc;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass); // fails harmlessly when already registered
    return CreateWindowExW(0, className, nullptr, WS_POPUP | WS_VISIBLE, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr,
                           nullptr);
}

// Dispatches everything pending on the calling thread (paints of new windows).
inline void DispatchPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

inline COLORREF Inverted(COLORREF color) {
    return color ^ 0xFFFFFF;
}

inline bool Contains(const RECT& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The colours of a screen rectangle at one moment.
struct Snapshot {
    RECT rect = {0, 0, 0, 0};
    std::vector<COLORREF> pixels;

    COLORREF At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y - rect.top) * (rect.right - rect.left) +
                      (x - rect.left)];
    }
};

inline RECT ScreenRect() {
    const VirtualDesktop::ScreenConfig config = VirtualDesktop::GetScreenConfig();
    return RECT{0, 0, config.width, config.height};
}

inline Snapshot Take(const RECT& rect = ScreenRect()) {
    Snapshot shot;
    shot.rect = rect;
    shot.pixels = VirtualDesktop::ScreenPixels(rect);
    return shot;
}

// Pixels that differ between two snapshots of the same rectangle.
inline std::vector<POINT> Differences(const Snapshot& before, const Snapshot& after) {
    std::vector<POINT> points;
    const int width = before.rect.right - before.rect.left;
    for (std::size_t i = 0; i < before.pixels.size() && i < after.pixels.size(); ++i) {
        if (before.pixels[i] != after.pixels[i]) {
            points.push_back(POINT{before.rect.left + static_cast<LONG>(i % width),
                                   before.rect.top + static_cast<LONG>(i / width)});
        }
    }
    return points;
}

// The screen shows what it showed in `before`: nothing was left drawn or inverted.
inline void ExpectScreenAsBefore(const Snapshot& before, const char* when) {
    const std::vector<POINT> changed = Differences(before, Take(before.rect));
    EXPECT_TRUE(changed.empty()) << when << ": " << changed.size() << " pixels changed, first at "
                                 << (changed.empty() ? 0 : changed[0].x) << ","
                                 << (changed.empty() ? 0 : changed[0].y);
}

// The image is width x height in RGBA, as the grabber hands its images out.
inline void ExpectRgbaOfSize(const ZelPixelImage* image, int width, int height) {
    int imageWidth = 0;
    int imageHeight = 0;
    image->GetSize(imageWidth, imageHeight);
    EXPECT_EQ(imageWidth, width);
    EXPECT_EQ(imageHeight, height);
    EXPECT_EQ(image->GetFormat(), ZelPixelImageRGBA32);
}

// The RGBA image (rows bottom first) shows exactly the screen rectangle.
inline void ExpectImageShowsScreen(const ZelPixelImage* image, const RECT& rect) {
    ASSERT_NE(image, nullptr);
    int width = 0;
    int height = 0;
    image->GetSize(width, height);
    ASSERT_EQ(width, rect.right - rect.left);
    ASSERT_EQ(height, rect.bottom - rect.top);
    ASSERT_EQ(image->GetFormat(), ZelPixelImageRGBA32);
    const std::vector<COLORREF> screen = VirtualDesktop::ScreenPixels(rect);
    const unsigned char* pixels = image->GetPixelsToRead();
    long long mismatches = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p =
                pixels + (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
            const COLORREF expected = screen[static_cast<std::size_t>(y) * width + x];
            if (RGB(p[0], p[1], p[2]) != expected || p[3] != 255) {
                ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << width << "x" << height;
}

} // namespace GrabDesktop

#endif

// The desktop of the Windows tests under Wine on an X server: the X server's own screenshot
// (xwd -root) and root painting (xsetroot) run on the Unix side, pattern windows of known
// content on this thread or another one, the user's hand as SendInput from a thread of its own,
// and a watchdog that stops a program whose step waits for ever.
//
// Needs an X server (DISPLAY) with xwd and xsetroot; scripts/run-wine-tests provides both.
#ifndef WINDESKTOP_H
#define WINDESKTOP_H

#include "grab/SelectionGeometry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---- The X side -------------------------------------------------------------------------------

// A file of this run under /tmp, as the Unix side names it and as Windows opens it.
inline std::string UnixTempFile(const std::string& name) {
    return "/tmp/zel-win-grab-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

inline std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

inline bool FileExists(const std::string& windowsPath) {
    return GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs a shell command on the Unix side; it must end by creating `done` (Wine cannot wait for a
// Unix process, so the file is the sign that it finished).
inline bool RunUnix(const std::string& command, const std::string& done) {
    const std::string doneWindows = WindowsPath(done);
    DeleteFileA(doneWindows.c_str());
    std::string line = "/bin/sh -c \"" + command + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int waited = 0; waited < 10000; waited += 5) {
        if (FileExists(doneWindows))
            return true;
        Sleep(5);
    }
    return false;
}

// The X server's picture of the whole screen, 0xRRGGBB per pixel, rows from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

inline std::uint32_t BigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline int LowestBit(std::uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An xwd file of a TrueColor screen with 24 or 32 bits per pixel; an empty picture for anything
// else.
inline Screenshot ParseXwd(const std::vector<unsigned char>& file) {
    Screenshot shot;
    if (file.size() < 100)
        return shot;
    std::uint32_t header[25];
    for (int i = 0; i < 25; ++i)
        header[i] = BigEndian32(&file[std::size_t(i) * 4]);
    const std::uint32_t headerSize = header[0], width = header[4], height = header[5];
    const std::uint32_t byteOrder = header[7], bitsPerPixel = header[11];
    const std::uint32_t bytesPerLine = header[12], ncolors = header[19];
    const std::uint32_t masks[3] = {header[14], header[15], header[16]};
    const std::size_t start = std::size_t(headerSize) + std::size_t(ncolors) * 12;
    const std::uint32_t bytesPerPixel = bitsPerPixel / 8;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) ||
        start + std::size_t(bytesPerLine) * height > file.size())
        return shot;
    shot.width = int(width);
    shot.height = int(height);
    shot.pixels.resize(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p =
                &file[start + std::size_t(y) * bytesPerLine + x * bytesPerPixel];
            std::uint32_t value = 0;
            for (std::uint32_t b = 0; b < bytesPerPixel; ++b)
                value |= std::uint32_t(p[byteOrder == 0 ? b : bytesPerPixel - 1 - b]) << (8 * b);
            std::uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c)
                rgb = rgb << 8 | ((value & masks[c]) >> LowestBit(masks[c]) & 0xFF);
            shot.pixels[std::size_t(y) * width + x] = rgb;
        }
    return shot;
}

inline Screenshot TakeScreenshot() {
    const std::string file = UnixTempFile("screen.xwd");
    // xwd now and then stops on an X error while windows come and go elsewhere on the server;
    // the screen itself is still, so a second attempt shows the same moment.
    const std::string once =
        "xwd -root -silent -out " + file + ".part && mv " + file + ".part " + file;
    if (!RunUnix("for i in 1 2 3 4 5; do " + once + " && break; sleep 0.1; done", file))
        return Screenshot();
    std::ifstream in(WindowsPath(file), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(WindowsPath(file).c_str());
    return ParseXwd(bytes);
}

// The root window tiled by an X client with a 16 x 16 bitmap in two colours, neither black nor
// white (the frame's colours).
inline bool PaintRootPattern() {
    const std::string bitmap = UnixTempFile("root.xbm");
    {
        std::ofstream out(WindowsPath(bitmap));
        out << "#define root_width 16\n#define root_height 16\nstatic unsigned char root_bits[] "
               "= {\n";
        for (int row = 0; row < 16; ++row) {
            const unsigned bits = 0x0F0Fu ^ (row & 4 ? 0xFFFFu : 0u) ^ (1u << row);
            out << "0x" << std::hex << (bits & 0xFF) << ", 0x" << (bits >> 8 & 0xFF)
                << (row < 15 ? ", " : "};\n");
        }
    }
    const std::string done = UnixTempFile("root.done");
    const bool ok = RunUnix(
        "xsetroot -bitmap " + bitmap + " -fg '#c03020' -bg '#2050b0' && touch " + done, done);
    DeleteFileA(WindowsPath(bitmap).c_str());
    DeleteFileA(WindowsPath(done).c_str());
    return ok;
}

// ---- Windows of the test ------------------------------------------------------------------------

// Colour of a pattern window at window-relative (x, y): squares of 8 pixels in colours that are
// neither black nor white.
inline COLORREF PatternColor(int seed, int x, int y) {
    const int square = (x / 8 + y / 8 * 3 + seed * 5) % 6;
    static const COLORREF colours[6] = {RGB(200, 40, 40),  RGB(40, 180, 60),  RGB(40, 60, 200),
                                        RGB(220, 200, 40), RGB(40, 200, 200), RGB(200, 60, 200)};
    return colours[square];
}

inline LRESULT CALLBACK PatternWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client = {};
        GetClientRect(window, &client);
        const int seed = int(GetWindowLongPtrW(window, GWLP_USERDATA));
        for (int y = 0; y < client.bottom; y += 8)
            for (int x = 0; x < client.right; x += 8) {
                HBRUSH brush = CreateSolidBrush(PatternColor(seed, x, y));
                RECT square = {x, y, x + 8, y + 8};
                FillRect(dc, &square, brush);
                DeleteObject(brush);
            }
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t kPatternClass[] = L"ZelWinGrabTestPattern";

inline HWND CreatePatternWindow(const RECT& rect, int seed) {
    static const bool registered = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = PatternWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        windowClass.lpszClassName = kPatternClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    if (!registered)
        return nullptr;
    HWND window = CreateWindowExW(0, kPatternClass, L"pattern", WS_POPUP, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, seed);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
    }
    return window;
}

// Handles this thread's messages for a while (windows map and paint asynchronously on X).
inline void PumpFor(int milliseconds) {
    const DWORD end = GetTickCount() + DWORD(milliseconds);
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    } while (LONG(end - GetTickCount()) > 0);
}

// Windows of "another application": made and served by a thread of their own.
class OtherThreadWindows {
public:
    explicit OtherThreadWindows(std::vector<RECT> rects) {
        _thread = std::thread([this, rects] {
            std::vector<HWND> made;
            for (std::size_t i = 0; i < rects.size(); ++i)
                made.push_back(CreatePatternWindow(rects[i], int(i) + 2));
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _windows = made;
                _threadId = GetCurrentThreadId();
                _ready = true;
            }
            _changed.notify_all();
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            for (HWND window : made)
                DestroyWindow(window);
        });
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [this] { return _ready; });
    }
    ~OtherThreadWindows() {
        PostThreadMessageW(_threadId, WM_QUIT, 0, 0);
        _thread.join();
    }
    HWND Window(std::size_t index) const { return _windows[index]; }

private:
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<HWND> _windows;
    DWORD _threadId = 0;
    bool _ready = false;
};

// ---- Input ------------------------------------------------------------------------------------

struct InputStep {
    enum Kind { Move, Down, Up } kind;
    int x;
    int y;
};

inline void SendMouse(const InputStep& step) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = LONG((step.x * 65535 + width / 2) / (width - 1));
    input.mi.dy = LONG((step.y * 65535 + height / 2) / (height - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    if (step.kind == InputStep::Down)
        input.mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    else if (step.kind == InputStep::Up)
        input.mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof(input));
}

// The user's hand: the steps sent from a thread of its own while the grab's loop runs. With
// afterCapture the steps start once the grabbing thread holds the mouse (loops that take it
// before the first press): on a loaded machine a fixed delay can let the loop start after the
// release, which it then waits for; otherwise they start after a short delay.
class InputScript {
public:
    explicit InputScript(std::vector<InputStep> steps, bool afterCapture = false)
        : _thread([steps, afterCapture, grabbing = GetCurrentThreadId()] {
              Sleep(150);
              GUITHREADINFO info = {};
              info.cbSize = sizeof(info);
              for (int waited = 0; afterCapture && waited < 10000; waited += 10) {
                  if (GetGUIThreadInfo(grabbing, &info) && info.hwndCapture)
                      break;
                  Sleep(10);
              }
              for (const InputStep& step : steps) {
                  SendMouse(step);
                  Sleep(40);
              }
          }) {}
    ~InputScript() { _thread.join(); }

private:
    std::thread _thread;
};

// Stops the program with the step's name when a step does not end in time (a grab waiting for
// ever would otherwise only meet the test runner's timeout).
class Watchdog {
public:
    Watchdog(const char* step, int seconds = 20)
        : _thread([this, step, seconds] {
              std::unique_lock<std::mutex> lock(_mutex);
              if (!_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return _over; })) {
                  std::fprintf(stderr, "test step '%s' did not end; stopping\n", step);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _over = true;
        }
        _done.notify_all();
        _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    bool _over = false;
    std::thread _thread;
};

// Counts of black, white and other pixels of a screen rectangle of the screenshot.
struct Colours {
    long black = 0;
    long white = 0;
    long other = 0;
};

inline Colours ColoursOf(const Screenshot& shot, const ZelMMediaGrab::GrabRect& rect) {
    Colours colours;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, shot.height); ++y)
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, shot.width); ++x) {
            const std::uint32_t rgb = shot.At(x, y);
            (rgb == 0 ? colours.black : rgb == 0xFFFFFF ? colours.white : colours.other) += 1;
        }
    return colours;
}

// Where the known windows lie: the host's (a window of this program's main thread, the
// foreground window) and two of another application (a second thread).
const RECT kHostRect = {100, 120, 420, 360};
const RECT kOtherA = {560, 140, 760, 300};
const RECT kOtherB = {840, 140, 1040, 300};

// The known screen of a test suite: the root painted with the pattern, the host's window made
// the foreground window, and the other application's two windows. Made once per suite.
class PatternDesktop {
public:
    // Whether the root could be painted and the host's window made.
    bool Make() {
        if (!PaintRootPattern())
            return false;
        _host = CreatePatternWindow(kHostRect, 1);
        if (!_host)
            return false;
        SetForegroundWindow(_host);
        _others = new OtherThreadWindows({kOtherA, kOtherB});
        PumpFor(400);
        return true;
    }
    ~PatternDesktop() {
        delete _others;
        if (_host)
            DestroyWindow(_host);
    }
    HWND Host() const { return _host; }
    OtherThreadWindows* Others() const { return _others; }

private:
    HWND _host = nullptr;
    OtherThreadWindows* _others = nullptr;
};

// A test suite on the known screen: made before the suite's first test, gone after its last.
class PatternDesktopTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        _desktop = new PatternDesktop();
        ASSERT_TRUE(_desktop->Make()) << "xsetroot did not run (is DISPLAY set?)";
        _host = _desktop->Host();
        _others = _desktop->Others();
    }
    static void TearDownTestSuite() {
        delete _desktop;
        _desktop = nullptr;
    }

    static inline PatternDesktop* _desktop = nullptr;
    static inline HWND _host = nullptr;
    static inline OtherThreadWindows* _others = nullptr;
};

#endif

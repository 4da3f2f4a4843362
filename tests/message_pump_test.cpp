// The thread's message pump: what it hands on (translated) and what it takes undispatched, and
// how a run ends (the queue drained, a condition, the time). Runs on the virtual desktop and under
// Wine on the real Win32.
#include "grab/MessagePump.h"

#if !defined(_WIN32)
#include "win32/VirtualDesktop.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

namespace Grab = ZelMMediaGrab;

constexpr UINT Probe = WM_USER + 7;
// A first press of the A key: repeat count 1, the key's scan code.
constexpr LPARAM KeyAPressed = 1 | (0x1E << 16);

// The messages the test window's procedure was handed, in order.
std::vector<UINT> gHandedOn;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == Probe || message == WM_KEYDOWN || message == WM_CHAR) {
        gHandedOn.push_back(message);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class MessagePump : public ::testing::Test {
protected:
    void SetUp() override {
#if !defined(_WIN32)
        VirtualDesktop::Reset();
#endif
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = ZEL_WTEXT("MessagePumpTestWindow");
        RegisterClassW(&windowClass); // already registered on later tests: harmless
        // Hidden, so that no painting joins the test's messages.
        _window = CreateWindowExW(0, windowClass.lpszClassName, nullptr, WS_POPUP, 0, 0, 50, 50,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(_window, nullptr);
        Grab::PumpMessages();
        gHandedOn.clear();
    }

    void TearDown() override {
        DestroyWindow(_window);
    }

    // Whether the queue holds nothing more.
    static bool QueueIsEmpty() {
        MSG message;
        return !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }

    HWND _window = nullptr;
};

// What is queued is handed on in order and translated (a key press also arrives as a character);
// a run of no time then returns on the drained queue instead of waiting.
TEST_F(MessagePump, HandsQueuedMessagesOnTranslated) {
    PostMessageW(_window, WM_KEYDOWN, 'A', KeyAPressed);
    PostMessageW(_window, Probe, 0, 0);
    Grab::PumpMessages();
    EXPECT_EQ(gHandedOn, (std::vector<UINT>{WM_KEYDOWN, Probe, WM_CHAR}));
    EXPECT_TRUE(QueueIsEmpty());
    Grab::PumpMessages();
    EXPECT_EQ(gHandedOn.size(), 3u);
}

// The condition is looked at before each look at the queue, and the run ends as soon as it holds,
// long before its time: what the condition posted meanwhile was handed on.
TEST_F(MessagePump, ConditionEndsTheRun) {
    struct Watch {
        HWND window;
        int looks = 0;
    } watch{_window};
    Grab::PumpMessages(
        60000,
        [](void* context) {
            Watch& seen = *static_cast<Watch*>(context);
            if (++seen.looks == 3) {
                return true;
            }
            PostMessageW(seen.window, Probe, 0, 0);
            return false;
        },
        &watch);
    EXPECT_EQ(watch.looks, 3);
    EXPECT_EQ(gHandedOn, (std::vector<UINT>{Probe, Probe}));
}

// A condition that never holds leaves the run its whole time, in which the queue is looked at
// again: a message that arrives late is handed on too. A loaded machine may sleep through most
// of the run, so only the second look is certain.
TEST_F(MessagePump, RunLastsItsTime) {
    struct Watch {
        HWND window;
        int looks = 0;
    } watch{_window};
    const auto start = std::chrono::steady_clock::now();
    Grab::PumpMessages(
        60,
        [](void* context) {
            Watch& seen = *static_cast<Watch*>(context);
            if (++seen.looks == 2) {
                PostMessageW(seen.window, Probe, 0, 0);
            }
            return false;
        },
        &watch);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_GE(watch.looks, 2);
    EXPECT_EQ(gHandedOn, (std::vector<UINT>{Probe}));
}

// Taking hands nothing on and translates nothing. Queued messages are taken without waiting,
// also the second of two queued together (a quick click's press and release), since a wait
// would wait for input newer than the last look; an empty queue gives nothing when polled.
TEST_F(MessagePump, TakesMessagesUndispatched) {
    PostMessageW(_window, WM_KEYDOWN, 'A', KeyAPressed);
    PostMessageW(_window, Probe, 0, 0);
    MSG first = {};
    MSG second = {};
    ASSERT_TRUE(Grab::TakeMessage(first, Grab::QueueWait::Wait));
    ASSERT_TRUE(Grab::TakeMessage(second, Grab::QueueWait::Wait));
    EXPECT_EQ(first.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(second.message, Probe);
    EXPECT_EQ(second.hwnd, _window);
    EXPECT_TRUE(gHandedOn.empty());
    MSG none = {};
    EXPECT_FALSE(Grab::TakeMessage(none, Grab::QueueWait::Poll));
}

#if !defined(_WIN32)
// On an empty queue a waiting take waits for the next input (here the desktop's script, to the
// window that holds the mouse).
TEST_F(MessagePump, WaitingTakeWaitsForInput) {
    SetCapture(_window);
    VirtualDesktop::QueueMouseMove(20, 30);
    MSG message = {};
    ASSERT_TRUE(Grab::TakeMessage(message, Grab::QueueWait::Wait));
    ReleaseCapture();
    EXPECT_EQ(message.message, UINT(WM_MOUSEMOVE));
    EXPECT_EQ(message.hwnd, _window);
    EXPECT_EQ(VirtualDesktop::PendingScriptSteps(), 0u);
}
#endif

} // namespace

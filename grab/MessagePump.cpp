// The thread's message pump (see MessagePump.h).
#include "grab/MessagePump.h"

#include <chrono>
#include <thread>

namespace ZelMMediaGrab {

namespace {

// How long a run of the pump sleeps between two looks at an empty queue: short enough that a
// window of this thread repaints without a visible delay, long enough to leave the processor to
// the programs being grabbed.
constexpr std::chrono::milliseconds PollInterval(5);

// Hands every message already queued on to its window, translated.
void HandOnQueued() {
    MSG message;
    while (TakeMessage(message, QueueWait::Poll)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

bool TakeMessage(MSG& message, QueueWait wait) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        return true;
    }
    if (wait == QueueWait::Poll) {
        return false;
    }
    WaitMessage();
    return PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0;
}

void PumpMessages(DWORD milliseconds, PumpDone done, void* context) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (done != nullptr && done(context)) {
            return;
        }
        HandOnQueued();
        if (Clock::now() >= end) {
            return;
        }
        std::this_thread::sleep_for(PollInterval);
    }
}

void FlushPainting() {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
}

} // namespace ZelMMediaGrab

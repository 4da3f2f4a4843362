// ConsoleInterrupt: the console handler that interrupts the command.
#include "ConsoleInterrupt.h"

#include "GrabOptions.h"
#include "SelectionCancel.h"

#include <atomic>

namespace ZelGrab {

namespace {

std::atomic<DWORD> gThread{0};
// The console event that came, plus one (0: none).
std::atomic<DWORD> gEvent{0};

// How long the handler keeps waking the command's thread: the system ends the process when a
// handler of a closed console returns, and gives it only a few seconds anyway.
const int kWakeMilliseconds = 4000;
const int kWakeInterval = 50;

} // namespace

bool ConsoleInterrupt::Watch(DWORD thread) {
    gThread = thread;
    return SetConsoleCtrlHandler(Handler, TRUE) != 0;
}

bool ConsoleInterrupt::Interrupted() {
    return gEvent != 0;
}

int ConsoleInterrupt::ExitCode() {
    const DWORD event = gEvent;
    if (event == 0)
        return 0;
    return event - 1 == CTRL_C_EVENT || event - 1 == CTRL_BREAK_EVENT ? ExitInterrupted
                                                                      : ExitConsoleGone;
}

const char* ConsoleInterrupt::Reason() {
    return ExitCode() == ExitInterrupted ? "interrupted; nothing written"
                                         : "the console went away; nothing written";
}

BOOL WINAPI ConsoleInterrupt::Handler(DWORD event) {
    DWORD none = 0;
    gEvent.compare_exchange_strong(none, event + 1);
    // The command's thread ends the run once it sees the interruption, and the process with it
    // (this thread too). A closed console's process is ended by the system when this returns.
    for (int waited = 0; waited < kWakeMilliseconds; waited += kWakeInterval) {
        PostThreadMessageW(gThread, SelectionCancel::CancelMessage(), 0, 0);
        Sleep(kWakeInterval);
    }
    return TRUE;
}

} // namespace ZelGrab

// Handling the thread's window messages while the command waits.
#include "MessagePump.h"

#include <windows.h>

namespace ZelGrab {

void PumpMessagesFor(int milliseconds) {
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

} // namespace ZelGrab

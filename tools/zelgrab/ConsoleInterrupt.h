// ConsoleInterrupt: Ctrl+C, Ctrl+Break and the closing of the console as an interruption of the
// command: nothing is written, and the command ends with a non-zero code (130 for Ctrl+C and
// Ctrl+Break, as a shell reports an interrupted command; 129 when the console went away).
//
// The console's handler runs on a thread of its own. It records the event and posts the cancel
// message of SelectionCancel to the command's thread, again and again until the command ends,
// so that a selection loop waiting for the mouse wakes and ends whenever it next takes a
// message. Under Wine, a SIGINT to the process (Ctrl+C in its terminal) arrives as Ctrl+C.
//
// Caveats: one watcher per process; the handler stays installed until the process ends.
#ifndef ZELGRAB_CONSOLEINTERRUPT_H
#define ZELGRAB_CONSOLEINTERRUPT_H

#include <windows.h>

namespace ZelGrab {

class ConsoleInterrupt {
public:
    // Installs the handler; the cancel messages go to the given thread.
    static bool Watch(DWORD thread);
    // Whether an interruption came.
    static bool Interrupted();
    // The exit code of an interrupted run (0 when none came).
    static int ExitCode();
    // The one-line reason of an interrupted run.
    static const char* Reason();

private:
    static BOOL WINAPI Handler(DWORD event);
};

} // namespace ZelGrab

#endif

// Handling the thread's window messages while the command waits, so that its windows (the
// grabber's frame) are painted and other programs' calls to them are answered.
#ifndef ZELGRAB_MESSAGEPUMP_H
#define ZELGRAB_MESSAGEPUMP_H

namespace ZelGrab {

// Dispatches the thread's messages for the given time, at least once.
void PumpMessagesFor(int milliseconds);

} // namespace ZelGrab

#endif

// The thread's message pump: the one place where the screen grabber and the zelgrab command take
// window messages off the calling thread's queue and hand them on to their windows.
//
// What differs between its callers is a parameter, each for a reason:
// - Handed on or taken. The pump hands every message on to its window procedure, translated (a
//   key press reaches its window as characters too, as in any window's loop). The grabber's
//   selection loops take each message themselves instead (TakeMessage), undispatched, so that
//   the host does not repaint meanwhile and no window procedure sees the selection's mouse input.
// - Waiting or polling on an empty queue. A selection loop reacts only to messages, so it waits
//   for the next one and uses no processor meanwhile. The pump's runs end on what no message to
//   this thread announces (a mouse button let go, another window made the foreground one, an
//   interruption from the console, the clock), so they look at the queue every few milliseconds.
// - Until a condition or a deadline. A run of no time handles what is queued and returns; a
//   longer one lasts its time, and a condition ends it as soon as it holds.
//
// Caveats:
// - Only the calling thread's queue: windows of other threads are painted by their own threads.
// - Handing a message on runs window procedures, which may re-enter the caller.
// - The commands compile this source into themselves (the library exports only its classes).
#ifndef MESSAGEPUMP_H
#define MESSAGEPUMP_H

#include "grab/ZelPlatform.h"

namespace ZelMMediaGrab {

// What TakeMessage does when the queue is empty.
enum class QueueWait {
    Poll, // returns without a message
    Wait  // waits for the next message
};

// Takes the next message of the thread off the queue without handing it on; false when there is
// none. With Wait, a message already queued is taken without waiting: WaitMessage waits only for
// input that came after the queue was last looked at, so a release queued together with its
// press (a quick click) would otherwise wait for the next move.
bool TakeMessage(MSG& message, QueueWait wait);

// A condition that ends a run of the pump early; context is the run's.
using PumpDone = bool (*)(void* context);

// Hands the thread's messages on to their windows, translated, until `milliseconds` have passed
// or done(context) holds; done is looked at before each look at the queue (a null done leaves
// only the time). A run of 0 milliseconds handles what is queued now and returns.
void PumpMessages(DWORD milliseconds = 0, PumpDone done = nullptr, void* context = nullptr);

// Has what the thread's windows painted reach the screen: a display server may show it only once
// the thread looks at its queue again. Nothing is taken from the queue.
void FlushPainting();

} // namespace ZelMMediaGrab

#endif

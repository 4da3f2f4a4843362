// Message queues of the virtual desktop: one per thread, posted messages before input messages
// before WM_PAINT, WaitMessage driven by the test's input script, mouse capture, the pointer
// position, per-thread cursors shared through AttachThreadInput, and the default window
// procedure.
#include "win32/DesktopState.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace ZelWin32Internal;

namespace ZelWin32Internal {

// Consecutive waits without a script step after which a test is taken to hang.
static constexpr int HangingWaits = 1000;

// Atomic because GetCurrentThreadId reaches it without taking the desktop lock.
static std::atomic<DWORD> nextThreadId{0x100};

// A thread gets its number on its first call and keeps it; 0 marks one not yet numbered. The
// numbers run 0x100, 0x104, 0x108 and so on.
DWORD CurrentThread() {
    thread_local DWORD id = 0;
    if (id == 0) {
        id = nextThreadId.fetch_add(4);
    }
    return id;
}

// Tells numbers given out by CurrentThread from those of FixtureThread, which start at 0x10000.
// InjectMouse posts messages to threads in this range alone.
bool IsRealThread(DWORD thread) {
    return thread >= 0x100 && thread < 0x10000;
}

// Application 3 gets 0x1000C. The result depends on the index alone, so it can be recomputed
// wherever it is needed.
DWORD FixtureThread(int application) {
    return 0x10000 + static_cast<DWORD>(application) * 4;
}

// Judges by number range; the thread need not have run or own a queue.
static bool IsKnownThread(DWORD thread) {
    return thread == SystemThreadId || IsRealThread(thread) || thread >= 0x10000;
}

// Creates the queue on first use, with the arrow as cursor, so callers need no separate
// registration of a thread.
ThreadQueue& QueueOf(DWORD thread) {
    auto& queues = State().queues;
    auto it = queues.find(thread);
    if (it == queues.end()) {
        it = queues.emplace(thread, ThreadQueue()).first;
        it->second.cursor = StockCursor(IDC_ARROW);
    }
    return it->second;
}

void PostTo(DWORD thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool input) {
    Desktop& d = State();
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The clock moves one tick per posted message, so times follow posting order and do not depend
    // on real time.
    msg.time = ++d.clock;
    msg.pt = d.cursorPos;
    ThreadQueue& q = QueueOf(thread);
    (input ? q.input : q.posted).push_back(msg);
    // Setting fresh is what lets WaitMessage return. The exhaustion mark is cleared here, so
    // OnExhausted has to set it after its own call to PostTo.
    q.fresh = true;
    q.freshFromExhaustion = false;
}

LRESULT CallProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (w.proc == nullptr) {
        return DefWindowProcW(w.handle, message, wParam, lParam);
    }
    return w.proc(w.handle, message, wParam, lParam);
}

// The thread whose input state a thread shares (itself unless attached to another).
static DWORD InputRoot(DWORD thread) {
    // Follows the links from thread to thread: with 0x100 attached to 0x104 and that to 0x10000,
    // the result is 0x10000. Two threads attached to each other would form a ring, so the walk
    // ends after 16 hops.
    const auto& links = State().attachments;
    for (int hops = 0; hops < 16; ++hops) {
        auto it =
            std::find_if(links.begin(), links.end(),
                         [thread](const std::pair<DWORD, DWORD>& l) { return l.first == thread; });
        if (it == links.end()) {
            break;
        }
        thread = it->second;
    }
    return thread;
}

// Returns a reference into the root thread's queue, so a cursor set by one attached thread is what
// the others sharing that root read back.
static HCURSOR& CursorOf(DWORD thread) {
    return QueueOf(InputRoot(thread)).cursor;
}

// Turns a screen point into packed client coordinates: a client area at (100, 50) and the point
// (130, 70) give (30, 20). If the window is not found, the screen coordinates are kept. Under
// capture the values can be negative, and the cast to WORD keeps their low 16 bits.
static LPARAM ClientPoint(HWND window, POINT screen) {
    POINT p = screen;
    if (Window* w = FindWindow(window)) {
        RECT c = ClientScreenRect(*w);
        p.x -= c.left;
        p.y -= c.top;
    }
    return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

static DWORD ThreadOfWindow(HWND window) {
    if (Window* w = FindWindow(window)) {
        return w->thread;
    }
    return SystemThreadId;
}

static UINT ButtonMessage(VirtualDesktop::MouseButton button, bool down, WPARAM& flag) {
    switch (button) {
    case VirtualDesktop::MouseButton::Right:
        flag = MK_RBUTTON;
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case VirtualDesktop::MouseButton::Middle:
        flag = MK_MBUTTON;
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        flag = MK_LBUTTON;
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    }
}

// One mouse event: the pointer moves to the point, the window under it shows its class cursor
// (unless the mouse is captured), a press activates the window it lands on (unless captured),
// and the message goes to the capture window or the window under the pointer.
static void InjectMouse(const ScriptStep& step) {
    Desktop& d = State();
    // Points off the screen are pulled to its edge: on a screen 800 wide, x = 900 becomes 799.
    POINT p = {std::clamp(step.x, 0, d.screen.width - 1),
               std::clamp(step.y, 0, d.screen.height - 1)};
    d.cursorPos = p;
    UINT message = WM_MOUSEMOVE;
    WPARAM flag = 0;
    if (step.kind == ScriptStep::Down || step.kind == ScriptStep::Up) {
        message = ButtonMessage(step.button, step.kind == ScriptStep::Down, flag);
        // The button state changes before the message is posted, so a press carries its own flag
        // in wParam and a release no longer does. A plain move leaves the state alone.
        if (step.kind == ScriptStep::Down) {
            d.buttons |= flag;
        } else {
            d.buttons &= ~flag;
        }
    }
    HWND target = d.capture != nullptr ? d.capture : TopWindowAt(p);
    if (d.capture == nullptr) {
        Window* under = FindWindow(target);
        // With no window under the pointer the arrow is shown. A window whose class has no cursor
        // leaves the current shape as it is.
        HCURSOR shape = under != nullptr ? under->classCursor : StockCursor(IDC_ARROW);
        if (shape != nullptr) {
            CursorOf(ThreadOfWindow(target)) = shape;
        }
        if (step.kind == ScriptStep::Down && under != nullptr) {
            Window* top = TopLevelAncestor(*under);
            if (top->handle != d.foreground && !(top->style & WS_CHILD) &&
                !(top->exStyle & WS_EX_NOACTIVATE)) {
                Activate(*top);
            }
        }
    }
    DWORD thread = ThreadOfWindow(target);
    // Windows of threads outside the real range still get the cursor and activation handling
    // above, but no message is queued for them.
    if (IsRealThread(thread)) {
        PostTo(thread, IsDesktop(target) ? nullptr : target, message, d.buttons,
               ClientPoint(target, p), true);
    }
}

// Ends a test program whose thread waits for input that never comes, naming the thread.
[[noreturn]] static void StopWaitingThread(const char* format, DWORD thread) {
    std::fprintf(stderr, format, static_cast<unsigned>(thread));
    std::fflush(stderr);
    std::abort();
}

// Handles a wait with no script left. If idle waits may end, the first in a row gets a WM_NULL and
// later ones a left-button release, until the limit stops the program. Both counters rise here,
// but real messages and script steps reset just consecutiveExhausted.
static void OnExhausted(DWORD thread) {
    Desktop& d = State();
    ++d.exhaustedWaits;
    ++d.consecutiveExhausted;
    if (!d.idleWaitsEnd) {
        // Win32 would block here for ever: nothing is queued and no input will come.
        StopWaitingThread("virtual desktop: thread %u waits for a message with an empty queue and "
                          "no input script left, which blocks for ever on Win32; stopping the "
                          "program\n",
                          thread);
    }
    // With the limit at 1000, the 1001st wait in a row stops the program.
    if (d.consecutiveExhausted > HangingWaits) {
        StopWaitingThread("virtual desktop: the input script ran out and thread %u keeps waiting "
                          "for input; stopping the program\n",
                          thread);
    }
    if (d.consecutiveExhausted == 1) {
        PostTo(thread, nullptr, WM_NULL, 0, 0, false);
        QueueOf(thread).freshFromExhaustion = true;
        return;
    }
    // Still waiting: a left-button release ends every tracking loop.
    HWND target = nullptr;
    // A capture held by the waiting thread gets the release; otherwise the window under the
    // pointer gets it, if that thread owns it. Failing both, the message has no window and carries
    // screen coordinates.
    if (d.capture != nullptr && d.captureThread == thread) {
        target = d.capture;
    } else {
        HWND under = TopWindowAt(d.cursorPos);
        if (ThreadOfWindow(under) == thread) {
            target = under;
        }
    }
    d.buttons &= ~static_cast<WPARAM>(MK_LBUTTON);
    PostTo(thread, target, WM_LBUTTONUP, d.buttons, ClientPoint(target, d.cursorPos), true);
    QueueOf(thread).freshFromExhaustion = true;
}

// A range of 0 to 0 lets every message through; otherwise both ends are included. A null window
// accepts messages for any window or none, the value -1 just those without a window, and another
// handle that window and its children.
static bool MatchesFilter(const MSG& m, HWND window, UINT first, UINT last) {
    if (first != 0 || last != 0) {
        if (m.message < first || m.message > last) {
            return false;
        }
    }
    if (window == nullptr) {
        return true;
    }
    if (window == reinterpret_cast<HWND>(-1)) {
        return m.hwnd == nullptr;
    }
    return m.hwnd == window || IsChild(window, m.hwnd);
}

} // namespace ZelWin32Internal

// ---- Script (test control) ----

namespace VirtualDesktop {

// The test control functions add their steps through here, under the desktop lock. Nothing runs
// yet: a step takes effect when some thread calls WaitMessage and reaches it.
static void Queue(ScriptStep step) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    State().script.push_back(std::move(step));
}

void QueueMouseMove(int x, int y) {
    ScriptStep s;
    s.kind = ScriptStep::Move;
    s.x = x;
    s.y = y;
    Queue(std::move(s));
}

static void QueueButton(ScriptStep::Kind kind, MouseButton button, int x, int y) {
    ScriptStep s;
    s.kind = kind;
    s.button = button;
    s.x = x;
    s.y = y;
    Queue(std::move(s));
}

void QueueButtonDown(MouseButton button, int x, int y) {
    QueueButton(ScriptStep::Down, button, x, y);
}

void QueueButtonUp(MouseButton button, int x, int y) {
    QueueButton(ScriptStep::Up, button, x, y);
}

// Press and release are separate steps. If the press posts a message to the waiting thread,
// WaitMessage returns before the release is taken, so the thread can react in between.
void QueueClick(MouseButton button, int x, int y) {
    QueueButtonDown(button, x, y);
    QueueButtonUp(button, x, y);
}

void QueueWake() {
    ScriptStep s;
    s.kind = ScriptStep::Wake;
    Queue(std::move(s));
}

// The action runs inside WaitMessage, on the thread that waits and with the desktop lock held.
void QueueAction(std::function<void()> action) {
    ScriptStep s;
    s.kind = ScriptStep::Action;
    s.action = std::move(action);
    Queue(std::move(s));
}

// A step leaves the script before it runs, so an action that asks does not count itself.
std::size_t PendingScriptSteps() {
    Guard guard(DesktopLock());
    EnsureDesktop();
    return State().script.size();
}

int ExhaustedWaits() {
    Guard guard(DesktopLock());
    EnsureDesktop();
    return State().exhaustedWaits;
}

// When off, the first wait with nothing queued and no script left stops the program.
void SetIdleWaitsEnd(bool on) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    State().idleWaitsEnd = on;
}

// Uses the total count, so it stays true even if more steps are queued afterwards.
bool ScriptRanOut() {
    return ExhaustedWaits() > 0;
}

WPARAM ButtonState() {
    Guard guard(DesktopLock());
    EnsureDesktop();
    return State().buttons;
}

void SetAttachFails(int application, bool fails) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    auto& list = State().attachFails;
    // Removing the application first keeps it in the list at most once, however often this is
    // called.
    list.erase(std::remove(list.begin(), list.end(), application), list.end());
    if (fails) {
        list.push_back(application);
    }
}

DWORD ApplicationThreadId(int application) {
    return FixtureThread(application);
}

} // namespace VirtualDesktop

// ---- Queues ----

extern "C" BOOL WINAPI WaitMessage(void) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    DWORD thread = CurrentThread();
    for (;;) {
        Desktop& d = State();
        ThreadQueue& queue = QueueOf(thread);
        // Fresh means posted since the thread's last PeekMessageW. Messages that were seen but
        // left in the queue do not end the wait. A step may post nothing to this thread, such as a
        // click on another application's window, and then the loop takes the next one.
        if (queue.fresh) {
            // A message from elsewhere than the exhausted script: the thread is not stuck.
            if (!queue.freshFromExhaustion) {
                d.consecutiveExhausted = 0;
            }
            return TRUE;
        }
        if (d.script.empty()) {
            OnExhausted(thread);
            return TRUE;
        }
        // The step is taken off before it runs, so an action may add steps or wait itself without
        // meeting its own step again.
        ScriptStep step = std::move(d.script.front());
        d.script.pop_front();
        d.consecutiveExhausted = 0;
        switch (step.kind) {
        case ScriptStep::Wake:
            PostTo(thread, nullptr, WM_NULL, 0, 0, false);
            break;
        case ScriptStep::Action:
            if (step.action) {
                step.action();
            }
            break;
        default:
            InjectMouse(step);
            break;
        }
    }
}

extern "C" BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT first, UINT last,
                                    UINT remove) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (message == nullptr) {
        return FALSE;
    }
    DWORD thread = CurrentThread();
    ThreadQueue& q = QueueOf(thread);
    // Cleared before the search and whatever its result, so even a message the filter rejects no
    // longer ends a later WaitMessage.
    q.fresh = false;
    for (std::deque<MSG>* list : {&q.posted, &q.input}) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (MatchesFilter(*it, window, first, last)) {
                *message = *it;
                if (remove & PM_REMOVE) {
                    // The message has been copied out already, and the return that follows is
                    // needed because erase invalidates the iterator.
                    list->erase(it);
                }
                return TRUE;
            }
        }
    }
    // WM_PAINT stays until the window's update region is validated.
    for (auto& [value, w] : State().windows) {
        // WM_PAINT is made up from the window's state and not stored in a queue, so PM_REMOVE has
        // nothing to remove. The window must be shown, belong to this thread and have a non-empty
        // update region.
        if (w->fixture || w->thread != thread || w->update.Empty() || !IsShown(*w)) {
            continue;
        }
        MSG paint = {};
        paint.hwnd = w->handle;
        paint.message = WM_PAINT;
        paint.time = State().clock;
        paint.pt = State().cursorPos;
        if (MatchesFilter(paint, window, first, last)) {
            *message = paint;
            return TRUE;
        }
    }
    return FALSE;
}

extern "C" BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // Without a window the message goes to the caller's own queue.
    if (window == nullptr) {
        PostTo(CurrentThread(), nullptr, message, wParam, lParam, false);
        return TRUE;
    }
    if (IsDesktop(window)) {
        return TRUE;
    }
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return FALSE;
    }
    // Messages to other applications' windows are theirs to handle.
    if (!w->fixture) {
        // The message goes to the thread that owns the window, which need not be the caller.
        PostTo(w->thread, window, message, wParam, lParam, false);
    }
    return TRUE;
}

extern "C" BOOL WINAPI TranslateMessage(const MSG* message) {
    if (message == nullptr) {
        return FALSE;
    }
    if (message->message == WM_KEYDOWN) {
        WPARAM key = message->wParam;
        if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
            // Letters come out in lower case: 'A' is 65, and 65 - 65 + 97 gives 'a'. The WM_CHAR
            // joins the posted messages, so PeekMessageW finds it before waiting mouse input.
            // Other keys return TRUE without posting.
            WPARAM c = (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : key;
            Guard guard(DesktopLock());
            PostTo(CurrentThread(), message->hwnd, WM_CHAR, c, message->lParam, false);
        }
        return TRUE;
    }
    return message->message == WM_KEYUP ? TRUE : FALSE;
}

extern "C" LRESULT WINAPI DispatchMessageW(const MSG* message) {
    // The lock stays held while the window procedure runs, and that procedure may call functions
    // here that take it again, such as DefWindowProcW. It therefore has to be re-entrant.
    Guard guard(DesktopLock());
    if (message == nullptr) {
        return 0;
    }
    Window* w = FindWindow(message->hwnd);
    // A window procedure runs on the thread that owns the window; messages for other threads'
    // windows are dropped with 0.
    if (w == nullptr || w->fixture || w->thread != CurrentThread()) {
        return 0;
    }
    return CallProc(*w, message->message, message->wParam, message->lParam);
}

extern "C" LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Guard guard(DesktopLock());
    (void)lParam;
    Window* w = FindWindow(window);
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_NCCREATE:
        // FALSE here would make window creation fail.
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The BeginPaint and EndPaint pair validates the update region even though nothing is
        // drawn. Without it PeekMessageW would keep reporting WM_PAINT for this window.
        if (BeginPaint(window, &ps) != nullptr) {
            EndPaint(window, &ps);
        }
        return 0;
    }
    case WM_ERASEBKGND: {
        // The result tells the sender whether the background was erased: 0 without a class brush,
        // 1 after filling.
        if (w->background == nullptr) {
            return 0;
        }
        RECT client;
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, w->background);
        return 1;
    }
    case WM_CLOSE:
        // The window may be gone after this call, so w must not be used below it.
        DestroyWindow(window);
        return 0;
    case WM_SETCURSOR:
        if (w->classCursor != nullptr) {
            SetCursor(w->classCursor);
            return TRUE;
        }
        return FALSE;
    default:
        return 0;
    }
}

// ---- Mouse capture and pointer ----

extern "C" HWND WINAPI SetCapture(HWND window) {
    Guard guard(DesktopLock());
    Desktop& d = State();
    Window* w = FindWindow(window);
    DWORD thread = CurrentThread();
    // A thread can capture the mouse just for its own windows. Otherwise the present capture stays
    // and null is returned.
    if (w == nullptr || w->fixture || w->thread != thread) {
        return nullptr;
    }
    HWND previous = d.capture;
    // The new capture is stored before the old window is told, so its handler already sees the new
    // state. Capturing the same window again sends no message.
    d.capture = window;
    d.captureThread = thread;
    if (previous != nullptr && previous != window) {
        if (Window* old = FindWindow(previous)) {
            if (!old->fixture && old->thread == thread) {
                CallProc(*old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
            }
        }
    }
    return previous;
}

extern "C" BOOL WINAPI ReleaseCapture(void) {
    Guard guard(DesktopLock());
    Desktop& d = State();
    DWORD thread = CurrentThread();
    if (d.capture != nullptr && d.captureThread == thread) {
        // The capture is cleared before WM_CAPTURECHANGED is sent, so a handler that calls
        // ReleaseCapture again finds nothing to release and the calls do not nest without end.
        HWND old = d.capture;
        d.capture = nullptr;
        d.captureThread = 0;
        if (Window* w = FindWindow(old)) {
            CallProc(*w, WM_CAPTURECHANGED, 0, 0);
        }
    }
    return TRUE;
}

extern "C" HWND WINAPI GetCapture(void) {
    Guard guard(DesktopLock());
    Desktop& d = State();
    // A capture held by another thread reads as null.
    return d.captureThread == CurrentThread() ? d.capture : nullptr;
}

extern "C" BOOL WINAPI GetCursorPos(LPPOINT point) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (point == nullptr) {
        return FALSE;
    }
    *point = State().cursorPos;
    return TRUE;
}

extern "C" BOOL WINAPI SetCursorPos(int x, int y) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // Goes through the same path as a scripted move, so the point is clamped, the cursor shape
    // updated and WM_MOUSEMOVE posted. It acts at once, ahead of steps still in the script.
    ScriptStep move;
    move.kind = ScriptStep::Move;
    move.x = x;
    move.y = y;
    InjectMouse(move);
    return TRUE;
}

extern "C" HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    // This is a reference to the shared cursor, so the old value has to be copied before the
    // assignment overwrites it.
    HCURSOR& current = CursorOf(CurrentThread());
    HCURSOR previous = current;
    current = cursor;
    return previous;
}

extern "C" HCURSOR WINAPI GetCursor(void) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    return CursorOf(CurrentThread());
}

// ---- Threads ----

extern "C" DWORD WINAPI GetCurrentThreadId(void) {
    return CurrentThread();
}

extern "C" DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (IsDesktop(window)) {
        if (processId != nullptr) {
            *processId = 4;
        }
        return SystemThreadId;
    }
    Window* w = FindWindow(window);
    // An unknown window gives 0 and leaves the caller's process id untouched.
    if (w == nullptr) {
        return 0;
    }
    if (processId != nullptr) {
        *processId = w->process;
    }
    return w->thread;
}

extern "C" BOOL WINAPI AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    Desktop& d = State();
    if (attach == attachTo || !IsKnownThread(attach) || !IsKnownThread(attachTo)) {
        return FALSE;
    }
    // A listed application refuses on either side of the link, and for detaching as well as
    // attaching.
    for (int application : d.attachFails) {
        if (FixtureThread(application) == attach || FixtureThread(application) == attachTo) {
            return FALSE;
        }
    }
    // The pair has a direction: attaching 0x100 to 0x104 is undone with the same order of
    // arguments. A repeated attach succeeds without a second entry, so one detach is enough.
    auto link = std::make_pair(attach, attachTo);
    auto it = std::find(d.attachments.begin(), d.attachments.end(), link);
    if (doAttach) {
        if (it == d.attachments.end()) {
            d.attachments.push_back(link);
        }
        return TRUE;
    }
    if (it == d.attachments.end()) {
        return FALSE;
    }
    d.attachments.erase(it);
    return TRUE;
}

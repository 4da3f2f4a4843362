// The host's thread class on std::thread.
#include "host/ZelThreads.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

struct ZelThreads::State {
    std::string name;
    void* data = nullptr;
    ZelThreadFunction function = nullptr;
    std::thread thread;
    std::atomic<int> running{0};
    int returnCode = 0;
    bool ended = false; // End was called on the thread itself
    int endCode = 0;
    unsigned long threadId = 0;
};

namespace {

// The state of the ZelThreads whose work runs on the calling thread, or null.
thread_local const void* _runningHere = nullptr;

} // namespace

ZelThreads::ZelThreads(const char* name, void* data, int, int, int)
    : _state(new (std::nothrow) State) {
    if (_state) {
        _state->name = name ? name : "";
        _state->data = data;
    }
}

ZelThreads::~ZelThreads() {
    Join();
    delete _state;
}

int ZelThreads::Run(unsigned int) {
    if (!_state || _state->thread.joinable())
        return 0;
    _state->running = 1;
    _state->ended = false;
    try {
        _state->thread = std::thread([this] {
            _runningHere = _state;
            const int code = _state->function ? _state->function(_state->data) : Work(_state->data);
            _state->returnCode = _state->ended ? _state->endCode : code;
            _runningHere = nullptr;
            _state->running = 0;
        });
    } catch (...) {
        _state->running = 0;
        return 0;
    }
    _state->threadId =
        static_cast<unsigned long>(std::hash<std::thread::id>{}(_state->thread.get_id()));
    return 1;
}

int ZelThreads::Work(void*) {
    return 0;
}

void ZelThreads::SetFunction(ZelThreadFunction function) {
    if (_state)
        _state->function = function;
}

int ZelThreads::Join() {
    // A thread cannot wait for itself.
    if (!_state || _runningHere == _state || !_state->thread.joinable())
        return 0;
    _state->thread.join();
    return 1;
}

// On the thread itself: code becomes the thread's return code when its work returns. From any
// other thread: waits for the end, like Join.
int ZelThreads::End(long code) {
    if (!_state)
        return 0;
    if (_runningHere == _state) {
        _state->ended = true;
        _state->endCode = static_cast<int>(code);
        return 1;
    }
    return Join();
}

// Threads cannot be killed safely; waiting for the end is the closest sound behaviour.
int ZelThreads::Kill(long code) {
    return End(code);
}

int ZelThreads::IsRunning() {
    return _state && _state->running ? 1 : 0;
}

int ZelThreads::GetStatus() {
    return IsRunning();
}

unsigned long ZelThreads::GetThreadId() {
    return _state ? _state->threadId : 0;
}

int ZelThreads::GetThreadReturnCode() {
    return _state ? _state->returnCode : 0;
}

void ZelThreads::EmitTrace(char*) {}

const char* ZelThreads::GetName() const {
    return _state ? _state->name.c_str() : "";
}

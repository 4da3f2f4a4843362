// The process's one OpenGL context (see GlContext.h): the lock, the one attempt at creation and
// the limits, over the platform module of GlPlatform.h.
#include "GlContext.h"

#include "GlFunctions.h"
#include "GlPlatform.h"

namespace {

struct ContextState {
    bool tried = false;
    bool created = false;
    GlLimits limits;
};

std::mutex& ContextMutex() {
    static std::mutex mutex;
    return mutex;
}

ContextState& State() {
    static ContextState state;
    return state;
}

// Called with the context current.
void ReadLimits(GlLimits& limits) {
    GLint value = 0, dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &value);
    limits.maxRenderbuffer = value;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    limits.maxViewportWidth = dims[0];
    limits.maxViewportHeight = dims[1];
    value = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    limits.maxSamples = value;
}

// Called with the mutex held.
void CreateOnce(ContextState& state) {
    if (state.tried)
        return;
    state.tried = true;
    if (!CreatePlatformContext() || !MakePlatformContextCurrent())
        return;
    state.created = true;
    ReadLimits(state.limits);
    ReleasePlatformContext();
}

} // namespace

GlContextScope::GlContextScope() : _lock(ContextMutex()), _ready(false) {
    ContextState& state = State();
    CreateOnce(state);
    if (state.created)
        _ready = MakePlatformContextCurrent();
}

GlContextScope::~GlContextScope() {
    if (_ready)
        ReleasePlatformContext();
}

GlLimits GetGlLimits() {
    std::lock_guard<std::mutex> lock(ContextMutex());
    ContextState& state = State();
    CreateOnce(state);
    return state.limits;
}

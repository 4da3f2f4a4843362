// The process's one OpenGL context on EGL (see GlContext.h).
#include "GlContext.h"

#include <cstdlib>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

namespace {

struct ContextState {
    bool tried = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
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

EGLDisplay OpenDeviceDisplay() {
    auto queryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (!queryDevices)
        return EGL_NO_DISPLAY;
    EGLDeviceEXT devices[8];
    EGLint count = 0;
    if (!queryDevices(8, devices, &count) || count < 1)
        return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
            return display;
    }
    return EGL_NO_DISPLAY;
}

EGLDisplay OpenDisplay() {
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        return display;
    return OpenDeviceDisplay();
}

EGLContext CreateContext(EGLDisplay display) {
    if (!eglBindAPI(EGL_OPENGL_API))
        return EGL_NO_CONTEXT;
    const EGLint versions[][2] = {{4, 5}, {3, 3}};
    for (const auto& version : versions) {
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     version[0],
                                     EGL_CONTEXT_MINOR_VERSION,
                                     version[1],
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        EGLContext context =
            eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context != EGL_NO_CONTEXT)
            return context;
    }
    return EGL_NO_CONTEXT;
}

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
#ifdef __SANITIZE_THREAD__
    // The software rasterizer's worker threads synchronise in ways the race detector cannot
    // see; drawing on the calling thread gives the same pixels without them.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#endif
    state.display = OpenDisplay();
    if (state.display == EGL_NO_DISPLAY)
        return;
    state.context = CreateContext(state.display);
    if (state.context == EGL_NO_CONTEXT)
        return;
    if (!eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, state.context)) {
        eglDestroyContext(state.display, state.context);
        state.context = EGL_NO_CONTEXT;
        return;
    }
    ReadLimits(state.limits);
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace

GlContextScope::GlContextScope() : _lock(ContextMutex()), _ready(false) {
    ContextState& state = State();
    CreateOnce(state);
    if (state.context == EGL_NO_CONTEXT)
        return;
    _ready = eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, state.context);
}

GlContextScope::~GlContextScope() {
    if (_ready) {
        ContextState& state = State();
        eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

GlLimits GetGlLimits() {
    std::lock_guard<std::mutex> lock(ContextMutex());
    ContextState& state = State();
    CreateOnce(state);
    return state.limits;
}

// The reference host's one OpenGL context for the whole process, OpenGL 3.3 core or newer: EGL
// on Mesa with no display server on Linux (GlContextEgl.cpp), WGL on Windows (GlContextWgl.cpp).
//
// A GlContextScope locks the context's mutex and makes the context current on the calling
// thread for its lifetime; it is released (not current anywhere) when the scope ends, so any
// thread may draw, one at a time. Creation is tried once; when it fails every scope reports
// failure.
#ifndef GLCONTEXT_H
#define GLCONTEXT_H

#include <mutex>

class GlContextScope {
public:
    GlContextScope();
    ~GlContextScope();
    GlContextScope(const GlContextScope&) = delete;
    GlContextScope& operator=(const GlContextScope&) = delete;

    // True when the context is current on this thread.
    bool IsReady() const { return _ready; }

private:
    std::unique_lock<std::mutex> _lock;
    bool _ready;
};

struct GlLimits {
    int maxRenderbuffer = 0;
    int maxViewportWidth = 0;
    int maxViewportHeight = 0;
    int maxSamples = 0;
};

// The context's limits; all zero when no context can be made.
GlLimits GetGlLimits();

#endif

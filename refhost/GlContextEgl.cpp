// The OpenGL context on EGL: Mesa with no display server (the surfaceless platform, or the first
// EGL device), OpenGL 4.5 or 3.3 core, no surface (drawings go to framebuffer objects).
#include "GlPlatform.h"

#include <cstdlib>

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace {

EGLDisplay display = EGL_NO_DISPLAY;
EGLContext context = EGL_NO_CONTEXT;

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
        EGLDisplay found = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (found != EGL_NO_DISPLAY && eglInitialize(found, nullptr, nullptr))
            return found;
    }
    return EGL_NO_DISPLAY;
}

EGLDisplay OpenDisplay() {
    EGLDisplay found =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (found != EGL_NO_DISPLAY && eglInitialize(found, nullptr, nullptr))
        return found;
    return OpenDeviceDisplay();
}

EGLContext CreateContext(EGLDisplay on) {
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
        EGLContext made = eglCreateContext(on, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (made != EGL_NO_CONTEXT)
            return made;
    }
    return EGL_NO_CONTEXT;
}

} // namespace

bool CreatePlatformContext() {
#ifdef __SANITIZE_THREAD__
    // The software rasterizer's worker threads synchronise in ways the race detector cannot
    // see; drawing on the calling thread gives the same pixels without them.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#endif
    display = OpenDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;
    context = CreateContext(display);
    return context != EGL_NO_CONTEXT;
}

bool MakePlatformContextCurrent() {
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

void ReleasePlatformContext() {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// The platform half of the reference host's OpenGL context (GlContext.cpp holds the shared
// half): one small module per platform, GlContextEgl.cpp on Linux, GlContextWgl.cpp on Windows.
// GlContext.cpp calls these with its mutex held, so they need no locking of their own.
#ifndef GLPLATFORM_H
#define GLPLATFORM_H

// Makes the process's context once; false when the platform cannot. No context is current on
// the calling thread afterwards.
bool CreatePlatformContext();
// Makes the context current on the calling thread; false on failure.
bool MakePlatformContextCurrent();
// Leaves no context current on the calling thread.
void ReleasePlatformContext();

#endif

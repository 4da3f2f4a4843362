// The OpenGL core declarations the renderer's files are written against, in one place.
#ifndef RENDERERGL_H
#define RENDERERGL_H

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/glcorearb.h>

#endif

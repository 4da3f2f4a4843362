// The OpenGL functions of the renderer, on every platform under their usual names.
//
// With EGL on Linux they are the library's own prototypes. On Windows, opengl32.dll exports
// OpenGL 1.1 only: each newer function is a pointer of the same name, fetched with
// wglGetProcAddress once the context exists (GlContextWgl.cpp). Caveat: a newer function the
// renderer starts to use must be added to ZEL_GL_FUNCTIONS, or the Windows build does not find it.
#ifndef GLFUNCTIONS_H
#define GLFUNCTIONS_H

#if defined(_WIN32)

// The two macros that gl.h would otherwise take from <windows.h>.
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
// The system's gl.h puts this macro and APIENTRY in front of its function declarations and does
// not parse without them. The import attribute tells the compiler that the OpenGL 1.1 functions
// live in opengl32.dll. The guards leave a definition already made by <windows.h> in place, so
// this header can be included after it, and files that only draw need not include <windows.h> at
// all. Neither macro is undefined afterwards, so both stay visible to whatever includes this
// header.
#define WINGDIAPI __declspec(dllimport)
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// Every function beyond OpenGL 1.1 the renderer calls: its pointer type and its name.
#define ZEL_GL_FUNCTIONS(X)                                                                        \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                     \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                       \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                           \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                 \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                               \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                 \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                                 \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                           \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                                     \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                   \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                     \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                     \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                       \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                     \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                           \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                     \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                         \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                       \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                           \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)                               \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)                                   \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                 \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                       \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                           \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                                   \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                 \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                               \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                 \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                             \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                       \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                               \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                           \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                         \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                         \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample)                   \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                       \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                                             \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                             \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                             \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                                             \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                                           \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                                             \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                                           \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                                             \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                           \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                                               \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                               \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)

// Turns one list entry into a declaration: X(PFNGLUSEPROGRAMPROC, glUseProgram) becomes "extern
// PFNGLUSEPROGRAMPROC glUseProgram;". A call such as glUseProgram(program) is written the same way
// through a pointer as with a real function, so drawing code needs no platform branches. The
// extern matters because every file including this header sees the declaration, while the single
// definition, starting as null, is in GlContextWgl.cpp. Calling one before the context has been
// created goes through a null pointer, so calls belong inside a GlContextScope that reports ready.
#define ZEL_GL_DECLARE(type, name) extern type name;
// The same list is expanded again in GlContextWgl.cpp, to define the pointers and to fetch them,
// so one added line covers all three uses. The name must be spelled exactly as OpenGL spells it,
// because the fetch turns it into the string it looks up. Each entry is also a requirement: if a
// single lookup fails, the new context is dropped and no scope becomes ready, even for drawings
// that never use that function. The pointers are shared by all threads and filled during the one
// creation attempt, under the context's mutex.
ZEL_GL_FUNCTIONS(ZEL_GL_DECLARE)
#undef ZEL_GL_DECLARE

#else

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#endif

#endif

// The renderer's off-screen targets: a framebuffer object with a colour and (optionally) a
// depth-stencil renderbuffer, multisampled or not, and the read-back of its pixels.
//
// The last two drawing targets and multisample resolve targets are kept for the next drawings of
// the same size and sample count; large ones are freed after each drawing. All calls need the
// renderer's context current and its lock held.
#ifndef RENDERERFRAMEBUFFER_H
#define RENDERERFRAMEBUFFER_H

#include "GlFunctions.h"
#include "refhost/PixelFormat.h"

namespace RefRender {

// A framebuffer object and its renderbuffers; all zeros when none is made.
struct Framebuffer {
    GLuint fbo = 0, color = 0, depth = 0;
};

// The kept framebuffer of a slot (0 drawing, 1 resolve), made anew when the size or sample
// count differs, and bound; its fbo is 0 when it could not be made.
Framebuffer& CachedFramebuffer(int slot, int width, int height, int samples, bool withDepth);

// Frees the kept framebuffers larger than the size worth keeping.
void ReleaseLargeFramebuffers();

// The sample count RefSetAntialiasing or else ZELREF_MSAA asks for, capped at the context's
// maximum; 0 for none.
int RequestedSamples();

// Reads the drawn pixels of a target into pixels (bottom row first, RGB or RGBA),
// through a single-sample resolve target when the drawing was multisampled. Leaves the default
// framebuffer bound; false when the resolve target or the read failed.
bool ReadDrawing(const Framebuffer& target, int samples, int width, int height,
                 unsigned char* pixels, ZelRefHost::PixelFormat format);

} // namespace RefRender

#endif

// The renderer's off-screen targets (see RendererFramebuffer.h).
#include "RendererFramebuffer.h"

#include "RefViewer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace RefRender {

namespace {

// Makes, keeps and reads back the off-screen targets of a drawing. RequestedSamples settles the
// sample count, CachedFramebuffer binds the drawing slot at that count, and ReadDrawing copies the
// pixels out, passing through the other slot when there are samples to resolve. Both slots live in
// _cached, so a returned reference changes its content once its slot is asked for in another size.
// ReleaseLargeFramebuffers may free the drawing slot, so it has to come after the read-back.
void Free(Framebuffer& fb) {
    if (fb.fbo)
        glDeleteFramebuffers(1, &fb.fbo);
    GLuint rbs[2] = {fb.color, fb.depth};
    glDeleteRenderbuffers(2, rbs);
    fb = Framebuffer();
}

// A new renderbuffer of the bound framebuffer, stored in `buffer`.
void Attach(GLuint& buffer, GLenum attachment, GLenum format, int width, int height, int samples) {
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
}

bool Make(Framebuffer& fb, int width, int height, int samples, bool withDepth) {
    // Errors left by earlier calls are drained first, so that the check below judges only this
    // allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(1, &fb.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    Attach(fb.color, GL_COLOR_ATTACHMENT0, GL_RGBA8, width, height, samples);
    if (withDepth)
        Attach(fb.depth, GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, width, height, samples);
    bool ok = glGetError() == GL_NO_ERROR &&
              glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok)
        Free(fb);
    return ok;
}

// The last two framebuffers of each slot (drawing, multisample resolve), kept for the next
// drawings of the same size and sample count: tiles and repeated drawings skip the allocation,
// which costs more than the drawing itself on a software rasterizer. Two, because the drawings
// of a row of tiles come in two sizes where the last one is narrower. Large ones are freed after
// each drawing.
struct CachedTarget {
    Framebuffer fb;
    int width = 0, height = 0, samples = 0;

    long long Pixels() const { return static_cast<long long>(width) * height; }
};

const int kKeptPerSlot = 2;
CachedTarget _cached[2][kKeptPerSlot]; // per slot, the last used first
// Samples set by RefSetAntialiasing; 0: ZELREF_MSAA decides.
std::atomic<int> _antialiasing{0};
// 16,777,216 pixels: a 4096 x 4096 target is still kept, one of 8192 x 2049 is freed.
const long long kKeptPixels = 4096LL * 4096LL;

bool ReadBack(int width, int height, unsigned char* pixels, ZelRefHost::PixelFormat format) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, format == ZelRefHost::PixelFormat::Rgba ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR;
}

} // namespace

Framebuffer& CachedFramebuffer(int slot, int width, int height, int samples, bool withDepth) {
    CachedTarget* kept = _cached[slot];
    for (int i = 0; i < kKeptPerSlot; ++i) {
        CachedTarget& c = kept[i];
        if (c.fb.fbo && c.width == width && c.height == height && c.samples == samples) {
            std::rotate(kept, kept + i, kept + i + 1);
            glBindFramebuffer(GL_FRAMEBUFFER, kept[0].fb.fbo);
            return kept[0].fb;
        }
    }
    // The least recently used goes; so does the other when both would be more than is worth
    // keeping.
    CachedTarget& oldest = kept[kKeptPerSlot - 1];
    Free(oldest.fb);
    oldest = CachedTarget();
    std::rotate(kept, kept + kKeptPerSlot - 1, kept + kKeptPerSlot);
    CachedTarget& c = kept[0];
    if (static_cast<long long>(width) * height + kept[1].Pixels() > kKeptPixels) {
        Free(kept[1].fb);
        kept[1] = CachedTarget();
    }
    if (Make(c.fb, width, height, samples, withDepth)) {
        c.width = width;
        c.height = height;
        c.samples = samples;
    }
    return c.fb;
}

void ReleaseLargeFramebuffers() {
    for (CachedTarget(&slot)[kKeptPerSlot] : _cached)
        for (CachedTarget& c : slot)
            if (c.Pixels() > kKeptPixels) {
                Free(c.fb);
                c = CachedTarget();
            }
}

int RequestedSamples() {
    int samples = _antialiasing.load();
    // A stored 1 skips the environment and ends as 0 below, so it turns multisampling off whatever
    // ZELREF_MSAA says.
    if (samples <= 0) {
        const char* text = std::getenv("ZELREF_MSAA");
        if (!text)
            return 0;
        samples = std::atoi(text);
    }
    if (samples <= 1)
        return 0;
    GLint maximum = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maximum);
    return std::min(samples, static_cast<int>(maximum));
}

bool ReadDrawing(const Framebuffer& target, int samples, int width, int height,
                 unsigned char* pixels, ZelRefHost::PixelFormat format) {
    bool ok = true;
    if (samples > 0) {
        Framebuffer& resolved = CachedFramebuffer(1, width, height, 0, false);
        ok = resolved.fbo != 0;
        if (ok) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.fbo);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, resolved.fbo);
            ok = ReadBack(width, height, pixels, format);
        }
    } else {
        ok = ReadBack(width, height, pixels, format);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

} // namespace RefRender

void RefSetAntialiasing(int samples) {
    RefRender::_antialiasing.store(samples > 0 ? samples : 0);
}

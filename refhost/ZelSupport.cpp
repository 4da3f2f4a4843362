// The host's rendering supports: on-screen supports of viewers and bare supports, off-screen
// supports made by createSupport, and the off-screen limit.
//
// Reference-host settings:
//   ZELREF_MAX_PBUFFER="WxH"   lowers what GetMaxPBufferSize answers (tests force many tiles);
//                              RefSetMaxPBufferSize sets the same lower limit for the process
//   ZELREF_STRICT_PBUFFER=1    createSupport also refuses images above that lowered answer;
//                              otherwise it refuses only what the renderer cannot draw
#include "host/ZelSupport.h"

#include "ClassIdentity.h"
#include "RefViewer.h"
#include "Renderer.h"
#include "SupportAccess.h"

#include "host/ZelPixelImage.h"
#include "host/ZelViewer.h"
#include "refhost/ImageOverwrite.h"
#include "refhost/PixelFormat.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// What a support keeps besides its public members.
struct SupportState {
    // Holds one reference, which the destructor drops, or Draw when the graphic size changes.
    ZelPixelImage* screen = nullptr; // last on-screen drawing (viewer or bare support)
    // Starts true so that the first ReadPixelImage draws. Only an on-screen Draw that succeeds
    // clears it.
    bool screenStale = true;         // the screen no longer shows the viewpoints' state
    // Detaching leaves the entry here, which is how a later attach finds the old place. This file
    // only compares these pointers and never dereferences them.
    ZelRawCollPV layout;             // every viewpoint ever attached, in layout order
};

SupportState* StateOf(void* renderState) {
    return static_cast<SupportState*>(renderState);
}

// The limit RefSetMaxPBufferSize set, 0 x 0 for none.
std::atomic<int> gLimitWidth{0};
std::atomic<int> gLimitHeight{0};

// The limit set for the process, or else ZELREF_MAX_PBUFFER's "WxH" or "N" (both), lowering
// width and height; other text is ignored.
void ApplyLimitSetting(int& width, int& height) {
    // A process limit counts only when both sides are positive; otherwise the environment variable
    // is consulted on each call.
    int w = gLimitWidth.load(), h = gLimitHeight.load();
    if (w <= 0 || h <= 0) {
        const char* text = std::getenv("ZELREF_MAX_PBUFFER");
        if (!text)
            return;
        // "800x600" reads two numbers. "512" reads one, and the height then copies it. Text
        // without a leading number reads none, or gives EOF when empty, and the sizes stay as they
        // were.
        const int read = std::sscanf(text, "%dx%d", &w, &h);
        if (read == 1)
            h = w;
        if (read < 1 || w <= 0 || h <= 0)
            return;
    }
    // Each side is lowered on its own, and an incoming side of zero or less counts as unlimited.
    // For example, 4096x4096 under a setting of 800x5000 becomes 800x4096.
    width = width > 0 ? std::min(width, w) : w;
    height = height > 0 ? std::min(height, h) : h;
}

bool IsDrawableFormat(ZelPixelImageFormat hostFormat) {
    ZelRefHost::PixelFormat format;
    return ZelRefHost::PixelFormatOf(hostFormat, format);
}

// Renders into an image of any stored format: RGB and RGBA directly, the others through an
// RGBA copy converted by the image's own conversion.
bool RenderIntoImage(const RenderRequest& request, ZelPixelImage* image) {
    int width = 0, height = 0;
    image->GetSize(width, height);
    const ZelPixelImageFormat hostFormat = image->GetFormat();
    ZelRefHost::PixelFormat format;
    if (!ZelRefHost::PixelFormatOf(hostFormat, format))
        return false;
    // The factors are widened before multiplying, so a large image does not overflow int.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                         static_cast<size_t>(ZelRefHost::BytesPerPixel(format));
    if (format == ZelRefHost::PixelFormat::Rgba || format == ZelRefHost::PixelFormat::Rgb) {
        // A drawing writes every pixel; one that fails leaves the image blank.
        unsigned char* pixels = RefPixelsToOverwrite(image);
        if (!pixels)
            return false;
        const bool ok = RenderViewpoints(request, width, height, pixels, format);
        if (!ok)
            std::memset(pixels, 0, bytes);
        return ok;
    }
    ZelPixelImage* rgba = new (std::nothrow) ZelPixelImage(width, height, ZelPixelImageRGBA32);
    if (!rgba)
        return false;
    // The order matters: the format check confirms that the copy really is RGBA before the
    // renderer writes four-byte pixels into it, and ChangeFormat runs only on a finished drawing.
    // Afterwards the copy has the target's format, so the byte count computed above fits both
    // images.
    bool ok = rgba->GetFormat() == ZelPixelImageRGBA32 &&
              RenderViewpoints(request, width, height, RefPixelsToOverwrite(rgba),
                               ZelRefHost::PixelFormat::Rgba) &&
              rgba->ChangeFormat(hostFormat) == 1;
    // The target is written only on success, so a failure on this path leaves its earlier pixels
    // in place, unlike the direct path, which blanks them.
    if (ok)
        std::memcpy(image->GetPixelsToModify(), rgba->GetPixelsToRead(), bytes);
    rgba->Release();
    return ok;
}

} // namespace

// The state allocation may yield null, since a constructor without exceptions cannot report it.
// NewSupport turns that case into a null support, and the methods that use the state check it too.
ZelSupport::ZelSupport(float width, float height)
    : _width(width), _height(height), _drawingScale(1.0f), _mappingParameter(1.0f),
      _clearedOnCapture(1), _background{0.82f, 0.86f, 0.9f}, _blankingMode(0), _viewer(nullptr),
      _parent(nullptr), _image(nullptr), _renderState(new (std::nothrow) SupportState()) {}

// Gives back the screen image and the references createSupport took on image and parent. The
// viewer is not released because no reference to it is taken here.
ZelSupport::~ZelSupport() {
    SupportState* state = StateOf(_renderState);
    if (state && state->screen)
        state->screen->Release();
    delete state;
    if (_image)
        _image->Release();
    if (_parent)
        _parent->Release();
}

REF_CLASS_IDENTITY(ZelSupport, ZelBaseUnknown)

void ZelSupport::GetReferenceSize(float* width, float* height) const {
    float w = _width, h = _height;
    if (_viewer)
        _viewer->GetGraphicSize(&w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
}

ZelViewer* ZelSupport::GetViewer() const {
    return _viewer;
}
ZelPixelImage* ZelSupport::GetImage() const {
    return _image;
}
ZelSupport* ZelSupport::GetParent() const {
    return _parent;
}

// Gathers the support's settings into one request and draws it into the attached image if there is
// one, else into the cached screen image. The reference size and the pixel size are separate: a
// 160x120 support with a 480x360 image is drawn at three times its size.
int ZelSupport::Draw() {
    RenderRequest request;
    request.viewpoints = &_viewpoints;
    float w = 0.0f, h = 0.0f;
    GetReferenceSize(&w, &h);
    request.referenceWidth = w;
    request.referenceHeight = h;
    std::memcpy(request.background, _background, sizeof(_background));
    request.blankingMode = _blankingMode;
    request.drawingScale = _drawingScale;
    request.overlays = _clearedOnCapture != 0;
    if (_image)
        return RenderIntoImage(request, _image) ? 1 : 0;

    // On screen: the drawing at the graphic size is what the screen shows.
    SupportState* state = StateOf(_renderState);
    // Fractions are cut off, so 640.9 gives 640 pixels, and a side below 1 gives 0 and makes the
    // call fail.
    int sw = static_cast<int>(w), sh = static_cast<int>(h);
    if (!state || sw <= 0 || sh <= 0)
        return 0;
    // The cached image is reused while its size matches; a resized viewer gets a new one.
    if (state->screen) {
        int cw = 0, ch = 0;
        state->screen->GetSize(cw, ch);
        if (cw != sw || ch != sh) {
            state->screen->Release();
            state->screen = nullptr;
        }
    }
    if (!state->screen) {
        state->screen = new (std::nothrow) ZelPixelImage(sw, sh, ZelPixelImageRGBA32);
        if (state->screen && state->screen->GetFormat() != ZelPixelImageRGBA32) {
            state->screen->Release();
            state->screen = nullptr;
        }
        if (!state->screen)
            return 0;
    }
    bool ok = RenderIntoImage(request, state->screen);
    // After a failure the screen stays stale, so the next ReadPixelImage tries to draw again
    // instead of returning a blank image.
    state->screenStale = !ok;
    return ok ? 1 : 0;
}

void ZelSupport::SetBackgroundColor(float red, float green, float blue) {
    _background[0] = red;
    _background[1] = green;
    _background[2] = blue;
}

void ZelSupport::GetBackgroundColor(float* red, float* green, float* blue) const {
    if (red)
        *red = _background[0];
    if (green)
        *green = _background[1];
    if (blue)
        *blue = _background[2];
}

void ZelSupport::SetBlankingPolygonMode(int mode) {
    _blankingMode = mode;
}
int ZelSupport::GetBlankingPolygonMode() const {
    return _blankingMode;
}

// Returns a new image cut from the off-screen image or the cached screen, or null when the
// rectangle is empty or not wholly inside the source. It never draws an off-screen support, so its
// caller must have called Draw first.
ZelPixelImage* ZelSupport::ReadPixelImage(int x, int y, int width, int height, int, int) {
    SupportState* state = StateOf(_renderState);
    ZelPixelImage* source = _image;
    if (!_image) {
        if (!state)
            return nullptr;
        if ((state->screenStale || !state->screen) && !Draw())
            return nullptr;
        source = state->screen;
    }
    if (!source || width <= 0 || height <= 0 || x < 0 || y < 0)
        return nullptr;
    int sw = 0, sh = 0;
    source->GetSize(sw, sh);
    // Summed as long long because x + width could overflow int. Passing this test also proves that
    // the int sums in the next call fit.
    if (static_cast<long long>(x) + width > sw || static_cast<long long>(y) + height > sh)
        return nullptr;
    return source->CreateSubImage(x, y, x + width, y + height);
}

int ZelSupport::DetachViewpoint(ZelViewpoint* viewpoint) {
    if (!viewpoint || !_viewpoints.Remove(viewpoint))
        return 0;
    SupportState* state = StateOf(_renderState);
    // A viewpoint not yet recorded gets its place now, at the end, so that attaching it again can
    // find one.
    if (state && !state->layout.Locate(viewpoint))
        state->layout.Append(viewpoint);
    return 1;
}

// Puts the viewpoint back at its place in the layout order, so that drawing order (a 2D
// overlay after its 3D viewpoint) survives detaching and attaching in any order.
int ZelSupport::AttachViewpoint(ZelViewpoint* viewpoint, int redraw) {
    if (!viewpoint || _viewpoints.Locate(viewpoint))
        return 0;
    SupportState* state = StateOf(_renderState);
    if (!state) {
        _viewpoints.Append(viewpoint);
        return 1;
    }
    if (!state->layout.Locate(viewpoint))
        state->layout.Append(viewpoint);
    // Rebuilds the attached list by walking the layout. With layout A, B, C and A, C attached,
    // attaching B gives A, B, C rather than A, C, B. Indices of this collection start at 1.
    ZelRawCollPV ordered;
    for (int i = 1; i <= state->layout.Size(); ++i) {
        void* item = state->layout[i];
        if (item == viewpoint || _viewpoints.Locate(item))
            ordered.Append(item);
    }
    // Attached viewpoints the layout does not know follow in their present order, so none is lost
    // when the list is replaced.
    for (int i = 1; i <= _viewpoints.Size(); ++i)
        if (!ordered.Locate(_viewpoints[i]))
            ordered.Append(_viewpoints[i]);
    _viewpoints = ordered;
    // Nothing is drawn here; the next Draw or ReadPixelImage does that.
    if (redraw)
        state->screenStale = true;
    return 1;
}

ZelSupport* ZelSupportAccess::NewSupport(float width, float height) {
    ZelSupport* support = new (std::nothrow) ZelSupport(width, height);
    if (!support)
        return nullptr;
    if (!support->_renderState) {
        support->Release();
        return nullptr;
    }
    return support;
}

// The viewer is stored without a reference, so ForgetViewer has to cut the link before the viewer
// goes away.
ZelSupport* ZelSupportAccess::CreateViewerSupport(ZelViewer* viewer, float width, float height) {
    ZelSupport* support = NewSupport(width, height);
    if (support)
        support->_viewer = viewer;
    return support;
}

void ZelSupportAccess::ForgetViewer(ZelSupport* support) {
    if (!support)
        return;
    float w = 0.0f, h = 0.0f;
    // Must run while the viewer is still set and able to answer, because it supplies the last
    // graphic size. That size is then stored, so the support keeps it once the link is gone.
    support->GetReferenceSize(&w, &h);
    support->_width = w;
    support->_height = h;
    support->_viewer = nullptr;
}

// Records only the place in the order and does not attach the viewpoint. A repeated call keeps the
// first place.
void ZelSupportAccess::AddToLayout(ZelSupport* support, void* viewpoint) {
    SupportState* state = support ? StateOf(support->_renderState) : nullptr;
    if (state && viewpoint && !state->layout.Locate(viewpoint))
        state->layout.Append(viewpoint);
}

// All refusals come before any reference is taken, so on null the caller's image and parent are
// unchanged. On success the support holds its own references and the caller still has to release
// its own.
ZelSupport* createSupport(ZelSupport* parent, ZelPixelImage* image, void*, int) {
    if (!parent || !image || !IsDrawableFormat(image->GetFormat()))
        return nullptr;
    int width = 0, height = 0;
    image->GetSize(width, height);
    int maxWidth = 0, maxHeight = 0;
    GetRendererLimit(maxWidth, maxHeight);
    // Tested against the renderer's own limit, not the lowered one, which counts only in strict
    // mode below.
    if (width <= 0 || height <= 0 || width > maxWidth || height > maxHeight)
        return nullptr;
    const char* strict = std::getenv("ZELREF_STRICT_PBUFFER");
    if (strict && std::atoi(strict) != 0) {
        int w = 0, h = 0;
        GetMaxPBufferSize(w, h);
        if ((w > 0 && width > w) || (h > 0 && height > h))
            return nullptr;
    }
    // The size is fixed at this moment: the new support has no viewer, so a later resize of the
    // parent's viewer does not reach it.
    float refWidth = 0.0f, refHeight = 0.0f;
    parent->GetReferenceSize(&refWidth, &refHeight);
    ZelSupport* support = ZelSupportAccess::NewSupport(refWidth, refHeight);
    if (!support)
        return nullptr;
    // The list is copied, so later attaching or detaching on the parent does not alter this
    // support. _clearedOnCapture is not copied and keeps the constructor's 1; a caller that wants
    // no overlays sets it to 0 before Draw.
    support->_viewpoints = parent->_viewpoints;
    support->_drawingScale = parent->_drawingScale;
    support->_mappingParameter = parent->_mappingParameter;
    std::memcpy(support->_background, parent->_background, sizeof(support->_background));
    support->_blankingMode = parent->_blankingMode;
    parent->AddRef();
    support->_parent = parent;
    image->AddRef();
    support->_image = image;
    return support;
}

void GetMaxPBufferSize(int& width, int& height) {
    GetRendererLimit(width, height);
    ApplyLimitSetting(width, height);
}

void RefSetMaxPBufferSize(int width, int height) {
    // Both sides must be positive, otherwise both are reset: 512 x 0 removes the limit and lets
    // ZELREF_MAX_PBUFFER apply again.
    const bool set = width > 0 && height > 0;
    gLimitWidth.store(set ? width : 0);
    gLimitHeight.store(set ? height : 0);
}

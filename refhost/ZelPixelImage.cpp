// The reference host's pixel image: allocation, format changes, cuts, zooms and copies.
//
// Pixels of images the host allocates come from the shared pool of pixel buffers
// (PixelBufferPool.h), which reuses the buffers of images just destroyed; the image gives them
// back to it. An image over caller-owned bytes keeps them until it is destroyed or until a
// format change needs a buffer of another size; the caller's bytes are then released as the
// caller chose and the new buffer belongs to the image. CreateSubImage clips a rectangle that is
// partly outside the image to the image and answers null when nothing is left. Cuts, zooms and
// copies keep the physical pixel size of their source: the pixel size is a property of the device
// that made the picture.
#include "host/ZelPixelImage.h"

#include "refhost/ClassIdentity.h"
#include "refhost/ImageOverwrite.h"
#include "refhost/PixelBufferPool.h"
#include "refhost/PixelFormat.h"
#include "refhost/PixelImageZoom.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const float kDefaultPixelSize = 0.278f; // millimetres

using ZelRefHost::PixelFormat;

// Byte count of a width x height image, or 0 when it is not positive, the format names none or
// the count exceeds memory sizes.
std::size_t ImageBytes(int width, int height, ZelPixelImageFormat hostFormat) {
    PixelFormat format;
    if (width <= 0 || height <= 0 || !ZelRefHost::PixelFormatOf(hostFormat, format))
        return 0;
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) *
                                static_cast<std::uint64_t>(height) *
                                static_cast<std::uint64_t>(ZelRefHost::BytesPerPixel(format));
    if (bytes > static_cast<std::uint64_t>(PTRDIFF_MAX))
        return 0;
    return static_cast<std::size_t>(bytes);
}

void ReleasePixels(unsigned char* pixels, ZelDeallocatePixels deallocate) {
    if (!pixels)
        return;
    if (deallocate == ZelDeallocateDelete)
        delete[] pixels;
    else if (deallocate == ZelDeallocateFree)
        std::free(pixels);
}

// Luminance with integer weights (ITU-R BT.601: 299, 587, 114 per thousand), rounded.
unsigned char Luminance(unsigned r, unsigned g, unsigned b) {
    return static_cast<unsigned char>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// Reads one pixel of any stored format as RGBA.
void ToRgba(const unsigned char* p, PixelFormat format, unsigned char rgba[4]) {
    switch (format) {
    case PixelFormat::Grey:
        rgba[0] = rgba[1] = rgba[2] = p[0];
        rgba[3] = 255;
        break;
    case PixelFormat::GreyAlpha:
        rgba[0] = rgba[1] = rgba[2] = p[0];
        rgba[3] = p[1];
        break;
    case PixelFormat::Rgb:
        rgba[0] = p[0];
        rgba[1] = p[1];
        rgba[2] = p[2];
        rgba[3] = 255;
        break;
    case PixelFormat::Rgba:
        std::memcpy(rgba, p, 4);
        break;
    }
}

void FromRgba(const unsigned char rgba[4], PixelFormat format, unsigned char* p) {
    switch (format) {
    case PixelFormat::Grey:
        p[0] = Luminance(rgba[0], rgba[1], rgba[2]);
        break;
    case PixelFormat::GreyAlpha:
        p[0] = Luminance(rgba[0], rgba[1], rgba[2]);
        p[1] = rgba[3];
        break;
    case PixelFormat::Rgb:
        std::memcpy(p, rgba, 3);
        break;
    case PixelFormat::Rgba:
        std::memcpy(p, rgba, 4);
        break;
    }
}

} // namespace

ZelPixelImage::ZelPixelImage(int width, int height, ZelPixelImageFormat format)
    : _width(0), _height(0), _format(ZelPixelImageNotCreated), _pixels(nullptr),
      _deallocate(ZelDeallocateFree), _xPixelSize(kDefaultPixelSize),
      _yPixelSize(kDefaultPixelSize), _ownBytes(0), _zeroPending(false) {
    const std::size_t bytes = ImageBytes(width, height, format);
    if (!bytes)
        return;
    bool zeroed = false;
    _pixels = PixelBufferPool::Shared().Take(bytes, zeroed);
    if (!_pixels)
        return;
    _zeroPending = !zeroed;
    _ownBytes = bytes;
    _width = width;
    _height = height;
    _format = format;
}

ZelPixelImage::ZelPixelImage(int width, int height, ZelPixelImageFormat format,
                             unsigned char* pixels, ZelDeallocatePixels deallocate)
    : _width(0), _height(0), _format(ZelPixelImageNotCreated), _pixels(nullptr),
      _deallocate(deallocate), _xPixelSize(kDefaultPixelSize), _yPixelSize(kDefaultPixelSize),
      _ownBytes(0), _zeroPending(false) {
    if (!pixels || !ImageBytes(width, height, format)) {
        // The bytes were handed over: release them as the caller asked even though no image
        // is made over them.
        ReleasePixels(pixels, deallocate);
        return;
    }
    _pixels = pixels;
    _width = width;
    _height = height;
    _format = format;
}

ZelPixelImage::~ZelPixelImage() {
    FreePixels();
}

void ZelPixelImage::FreePixels() {
    if (_ownBytes)
        PixelBufferPool::Shared().Give(_pixels, _ownBytes);
    else
        ReleasePixels(_pixels, _deallocate);
    _pixels = nullptr;
    _ownBytes = 0;
    _zeroPending = false;
}

void ZelPixelImage::Settle() const {
    if (!_zeroPending)
        return;
    std::memset(_pixels, 0, _ownBytes);
    _zeroPending = false;
}

unsigned char* RefPixelsToOverwrite(ZelPixelImage* image) {
    if (!image)
        return nullptr;
    image->_zeroPending = false;
    return image->_pixels;
}

REF_CLASS_IDENTITY(ZelPixelImage, ZelBaseUnknown)

void ZelPixelImage::GetSize(int& width, int& height) const {
    width = _width;
    height = _height;
}

ZelPixelImageFormat ZelPixelImage::GetFormat() const {
    return _format;
}

int ZelPixelImage::ChangeFormat(ZelPixelImageFormat format) {
    PixelFormat from, to;
    if (!ZelRefHost::PixelFormatOf(_format, from) || !ZelRefHost::PixelFormatOf(format, to))
        return 0;
    if (format == _format)
        return 1;
    const std::size_t bytes = ImageBytes(_width, _height, format);
    bool zeroed = false; // every byte is written below
    unsigned char* converted = PixelBufferPool::Shared().Take(bytes, zeroed);
    if (!converted)
        return 0;
    Settle();
    const std::size_t pixelCount = static_cast<std::size_t>(_width) * _height;
    const std::size_t fromSize = static_cast<std::size_t>(ZelRefHost::BytesPerPixel(from));
    const std::size_t toSize = static_cast<std::size_t>(ZelRefHost::BytesPerPixel(to));
    unsigned char rgba[4];
    for (std::size_t i = 0; i < pixelCount; ++i) {
        ToRgba(_pixels + i * fromSize, from, rgba);
        FromRgba(rgba, to, converted + i * toSize);
    }
    FreePixels();
    _pixels = converted;
    _ownBytes = bytes;
    _deallocate = ZelDeallocateFree;
    _format = format;
    return 1;
}

const unsigned char* ZelPixelImage::GetPixelsToRead() const {
    Settle();
    return _pixels;
}

unsigned char* ZelPixelImage::GetPixelsToModify() {
    Settle();
    return _pixels;
}

ZelPixelImage* ZelPixelImage::CreateSubImage(int x0, int y0, int x1, int y1) const {
    PixelFormat format;
    if (!ZelRefHost::PixelFormatOf(_format, format))
        return nullptr;
    const int left = std::max(x0, 0);
    const int bottom = std::max(y0, 0);
    const int right = std::min(x1, _width);
    const int top = std::min(y1, _height);
    if (left >= right || bottom >= top)
        return nullptr;
    ZelPixelImage* cut = new (std::nothrow) ZelPixelImage(right - left, top - bottom, _format);
    if (!cut)
        return nullptr;
    if (cut->_format == ZelPixelImageNotCreated) {
        cut->Release();
        return nullptr;
    }
    Settle();
    RefPixelsToOverwrite(cut); // every row is copied below
    const std::size_t pixelSize = static_cast<std::size_t>(ZelRefHost::BytesPerPixel(format));
    const std::size_t sourceRow = static_cast<std::size_t>(_width) * pixelSize;
    const std::size_t cutRow = static_cast<std::size_t>(right - left) * pixelSize;
    for (int y = bottom; y < top; ++y)
        std::memcpy(cut->_pixels + static_cast<std::size_t>(y - bottom) * cutRow,
                    _pixels + static_cast<std::size_t>(y) * sourceRow + left * pixelSize, cutRow);
    cut->_xPixelSize = _xPixelSize;
    cut->_yPixelSize = _yPixelSize;
    return cut;
}

ZelPixelImage* ZelPixelImage::CreateZoomedImage(int width, int height, int filter) const {
    PixelFormat format;
    if (!ZelRefHost::PixelFormatOf(_format, format) || width <= 0 || height <= 0)
        return nullptr;
    ZelPixelImage* zoomed = new (std::nothrow) ZelPixelImage(width, height, _format);
    if (!zoomed)
        return nullptr;
    Settle();
    RefPixelsToOverwrite(zoomed); // the zoom writes every pixel, or the image is dropped
    const int channels = ZelRefHost::BytesPerPixel(format);
    const bool done = zoomed->_format != ZelPixelImageNotCreated &&
                      (filter == 0 ? ZelRefHost::ZoomNearest(_pixels, _width, _height, channels,
                                                             zoomed->_pixels, width, height)
                                   : ZelRefHost::ZoomFiltered(_pixels, _width, _height, channels,
                                                              zoomed->_pixels, width, height));
    if (!done) {
        zoomed->Release();
        return nullptr;
    }
    zoomed->_xPixelSize = _xPixelSize;
    zoomed->_yPixelSize = _yPixelSize;
    return zoomed;
}

ZelPixelImage* ZelPixelImage::Duplicate() const {
    if (_format == ZelPixelImageNotCreated)
        return nullptr;
    return CreateSubImage(0, 0, _width, _height);
}

float ZelPixelImage::GetXPixelSize() const {
    return _xPixelSize;
}

float ZelPixelImage::GetYPixelSize() const {
    return _yPixelSize;
}

void ZelPixelImage::SetXPixelSize(float size) {
    if (size > 0.0f)
        _xPixelSize = size;
}

void ZelPixelImage::SetYPixelSize(float size) {
    if (size > 0.0f)
        _yPixelSize = size;
}

// Sizing arithmetic of the tiled capture driver.
#include "capture/ViewerSizing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace ZelMMediaCapture {

int CutToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

namespace {

// a x b / c in 64 bits, cut toward zero and held to the int range; 0 when c is 0.
int ScaleInt(long long a, long long b, long long c) {
    if (c == 0)
        return 0;
    long long value = a * b / c;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

bool IsViewportSet(const int viewport[4]) {
    return viewport[0] != 0 || viewport[1] != 0 || viewport[2] != 0 || viewport[3] != 0;
}

bool IsViewportDegenerate(const int viewport[4]) {
    return IsViewportSet(viewport) && (viewport[2] == viewport[0] || viewport[3] == viewport[1]);
}

PixelSize WholeViewerSize(int width, int height, const int firstViewport[4], float gw, float gh,
                          int maxPixel) {
    PixelSize size;
    if (!IsViewportSet(firstViewport)) {
        size.width = width;
        size.height = height;
        return size;
    }
    const int gwi = CutToInt(gw);
    const int ghi = CutToInt(gh);
    if (IsViewportDegenerate(firstViewport) || gwi < 1 || ghi < 1)
        return size;
    const double regionWidth = static_cast<double>(firstViewport[2]) - firstViewport[0];
    const double regionHeight = static_cast<double>(firstViewport[3]) - firstViewport[1];
    // The quotients in single precision, as the sizes are floats.
    const int w = CutToInt(static_cast<float>(width) / static_cast<float>(regionWidth) * gw);
    const int h = CutToInt(static_cast<float>(height) / static_cast<float>(regionHeight) * gh);
    if (w > maxPixel || h > maxPixel) {
        // The bound keeps the viewer's aspect ratio.
        if (gh < gw) {
            size.width = maxPixel;
            size.height = ScaleInt(ghi, maxPixel, gwi);
        } else {
            size.height = maxPixel;
            size.width = ScaleInt(gwi, maxPixel, ghi);
        }
        return size;
    }
    size.width = w;
    size.height = h;
    return size;
}

std::uint64_t BufferBytes(int bytesPerPixel, int width, int height) {
    if (bytesPerPixel < 0 || width < 0 || height < 0)
        return 0;
    return static_cast<std::uint64_t>(bytesPerPixel) * static_cast<std::uint64_t>(width) *
           static_cast<std::uint64_t>(height);
}

void BackgroundPixel(int bytesPerPixel, const float color[3], unsigned char pixel[4]) {
    if (bytesPerPixel == 1) {
        pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0xFF;
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const int value = CutToInt(static_cast<double>(color[c]) * 255.0);
        pixel[c] = static_cast<unsigned char>(static_cast<unsigned int>(value) & 0xFFu);
    }
    pixel[3] = 0;
}

void FillWithPixel(unsigned char* buffer, std::uint64_t bytes, int bytesPerPixel,
                   const unsigned char pixel[4]) {
    if (!buffer || bytesPerPixel < 1 || bytesPerPixel > 4)
        return;
    if (bytesPerPixel == 1) {
        std::memset(buffer, pixel[0], static_cast<std::size_t>(bytes));
        return;
    }
    // A run of whole pixels is written once, then copied over the rest in large blocks: a
    // copy call per pixel costs ten times the memory bandwidth.
    const std::uint64_t step = static_cast<std::uint64_t>(bytesPerPixel);
    const std::uint64_t total = bytes / step * step;
    const std::uint64_t run = std::min<std::uint64_t>(total, step * 4096);
    for (std::uint64_t offset = 0; offset < run; offset += step)
        std::memcpy(buffer + offset, pixel, static_cast<std::size_t>(step));
    for (std::uint64_t offset = run; offset < total; offset += run) {
        const std::uint64_t length = std::min(run, total - offset);
        std::memcpy(buffer + offset, buffer, static_cast<std::size_t>(length));
    }
}

namespace {

// The framing that brings the shown area's centre to the centre of the graphic area and its
// height to the block's height: the aim moves from the area centre by the offset of that point
// from the block centre, in pixels of the viewpoint drawn over the whole area (fx, fy per
// viewer pixel of the viewpoint), and the zoom is divided by the size ratio too.
Reframing FrameShownArea(float gw, float gh, const BlockRect& block, const ShownArea& shown) {
    Reframing framing;
    if (block.h != 0)
        framing.fy = gh / static_cast<float>(block.h);
    framing.fx = framing.fy;
    framing.zoomScale = 1.0f / framing.fy;
    if (shown.ratio > 0.0)
        framing.zoomScale = static_cast<float>(framing.zoomScale / shown.ratio);
    const double areaX = 0.5 * CutToInt(gw);
    const double areaY = 0.5 * CutToInt(gh);
    const double cx = block.x + 0.5 * block.w;
    const double cy = static_cast<double>(CutToInt(gh)) - block.y - 0.5 * block.h;
    framing.px =
        static_cast<float>(areaX + framing.fx * (shown.offsetX + shown.ratio * (areaX - cx)));
    framing.py =
        static_cast<float>(areaY + framing.fy * (shown.offsetY + shown.ratio * (areaY - cy)));
    framing.centreX = static_cast<float>(cx + shown.offsetX + shown.ratio * (areaX - cx));
    framing.centreY = static_cast<float>(cy + shown.offsetY + shown.ratio * (areaY - cy));
    framing.heightScale = static_cast<float>(shown.ratio);
    return framing;
}

} // namespace

Reframing ComputeReframing(float gw, float gh, const BlockRect& block) {
    return FrameShownArea(gw, gh, block, ShownArea());
}

ShownArea BlockShownArea(float gw, float gh, int W, int H, const BlockRect& block,
                         const BlockPlacement& place) {
    ShownArea shown;
    if (!(gw > 0.0f) || !(gh > 0.0f) || block.h < 1 || W < 1 || H < 1 || place.height < 1)
        return shown;
    const double sx = W / static_cast<double>(gw);
    const double sy = H / static_cast<double>(gh);
    // Centres in picture pixels, y downward: the block's rectangle and, in the direct drawing,
    // the viewpoint's scaled rectangle.
    const double blockX = place.originX + 0.5 * place.width;
    const double blockY = place.fromTop + 0.5 * place.height;
    const double drawnX = (block.x + 0.5 * block.w) * sx;
    const double drawnY = H - (block.y + 0.5 * block.h) * sy;
    shown.offsetX = (blockX - drawnX) / sy;
    shown.offsetY = (blockY - drawnY) / sy;
    shown.ratio = place.height / (sy * block.h);
    return shown;
}

Reframing ComputeReframing(float gw, float gh, int W, int H, const BlockRect& block,
                           const BlockPlacement& place) {
    return FrameShownArea(gw, gh, block, BlockShownArea(gw, gh, W, H, block, place));
}

void BlockViewport(int ghi, const BlockRect& block, int viewport[4]) {
    viewport[0] = block.x;
    viewport[1] = ghi - block.h - block.y;
    viewport[2] = block.x + block.w;
    viewport[3] = ghi - block.y;
}

BlockPlacement PlaceBlock(int W, int H, int gwi, int ghi, const BlockRect& block) {
    BlockPlacement place;
    const long long top = static_cast<long long>(ghi) - block.h - block.y; // y downward
    place.originX = ScaleInt(block.x, W, gwi);
    place.originY = ScaleInt(block.y, H, ghi);
    place.fromTop = ScaleInt(top, H, ghi);
    // The far edges scaled like the near ones: neighbouring blocks share their edges.
    place.width = ScaleInt(static_cast<long long>(block.x) + block.w, W, gwi) - place.originX;
    place.height = ScaleInt(top + block.h, H, ghi) - place.fromTop;
    return place;
}

TileFactors BlockTileFactors(int bw, int bh, int W, int H) {
    TileFactors factors;
    if (bw == W && bh < H) {
        factors.x = 1.5f;
        factors.y = 2.0f;
    } else if (bw < W && bh == H) {
        factors.x = 2.0f;
        factors.y = 3.0f;
    }
    return factors;
}

int StitchBlockImage(unsigned char* buffer, int W, int H, int bytesPerPixel,
                     const unsigned char* image, int imageWidth, int imageHeight, int imageBytes,
                     int bx, int by2, int bw, int bh) {
    if (!buffer || !image || W < 1 || H < 1 || bytesPerPixel < 1 || imageBytes != bytesPerPixel ||
        imageWidth < 1 || imageHeight < 1)
        return 0;
    // The part of the block that the image covers, in block columns and rows.
    const long long columns = bw < imageWidth ? bw : imageWidth;
    const long long rows = bh < imageHeight ? bh : imageHeight;
    if (columns < 1 || rows < 1)
        return 0;
    // Buffer columns [first, last) inside both the block and the buffer.
    const long long left = bx;
    const long long first = left < 0 ? 0 : left;
    const long long last = left + columns > W ? W : left + columns;
    if (first >= last)
        return 0;
    const long long b = bytesPerPixel;
    const long long bottomRow = static_cast<long long>(H) - by2 - bh;
    const long long imageStride = static_cast<long long>(imageWidth) * b;
    const long long bufferStride = static_cast<long long>(W) * b;
    const std::size_t rowBytes = static_cast<std::size_t>((last - first) * b);
    int copied = 0;
    for (long long r = 0; r < rows; ++r) {
        const long long target = bottomRow + r;
        if (target < 0 || target >= H)
            continue;
        std::memcpy(buffer + target * bufferStride + first * b,
                    image + r * imageStride + (first - left) * b, rowBytes);
        ++copied;
    }
    return copied;
}

bool FirstViewportCut(const int firstViewport[4], int gwi, int ghi, int W, int H, int cut[4]) {
    if (!IsViewportSet(firstViewport) || gwi < 1 || ghi < 1)
        return false;
    if (firstViewport[0] == 0 && firstViewport[1] == 0 && firstViewport[2] == gwi &&
        firstViewport[3] == ghi)
        return false;
    cut[0] = ScaleInt(firstViewport[0], W, gwi);
    cut[1] = H - ScaleInt(firstViewport[3], H, ghi);
    cut[2] = ScaleInt(firstViewport[2], W, gwi);
    cut[3] = H - ScaleInt(firstViewport[1], H, ghi);
    return true;
}

} // namespace ZelMMediaCapture

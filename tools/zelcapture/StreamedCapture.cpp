// A capture assembled on disk and encoded band by band.
#include "StreamedCapture.h"

#include "CaptureSizes.h"
#include "ImageWriter.h"
#include "OutputFile.h"
#include "PictureEncoder.h"
#include "host/ZelPixelImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace ZelCapture {

namespace {

// About 4 MiB of rows at a time: large reads and writes, and a fine progress.
const std::uint64_t kBandBytes = 4u << 20;

} // namespace

// Whole rows that fit into kBandBytes, capped at the height: a row of 12000 bytes gives 4194304 /
// 12000 = 349 rows. A row of 4 MiB or more gets a band of its own, and an empty size also gives 1,
// which avoids dividing by zero.
int AssemblyBandRows(PixelSize size, int bytesPerPixel) {
    const std::uint64_t row = ImageBytes(size.width, 1, bytesPerPixel);
    if (row == 0 || row >= kBandBytes || size.height < 1)
        return 1;
    return static_cast<int>(std::min<std::uint64_t>(kBandBytes / row, size.height));
}

// Can exceed kBandBytes when a single row does. The memory check before the capture adds this same
// figure that Write allocates, so the two must stay in step.
std::uint64_t AssemblyBandBytes(PixelSize size, int bytesPerPixel) {
    return ImageBytes(size.width, AssemblyBandRows(size, bytesPerPixel), bytesPerPixel);
}

// The cast is unchecked: context must be the StreamedCapture pointer that was given to
// SetTileSink.
void StreamedCapture::Sink(void* context, ZelPixelImage* tile, const ZelMMediaTilePlace& place) {
    static_cast<StreamedCapture*>(context)->Receive(tile, place);
}

void StreamedCapture::Receive(ZelPixelImage* tile, const ZelMMediaTilePlace& place) {
    // After the first failure later tiles are dropped, so Complete reports the original cause.
    if (!_error.empty())
        return;
    // The format's number plus one serves as the bytes per pixel; Write and WriteResampled
    // subtract one to get the format back.
    const int b = static_cast<int>(tile->GetFormat()) + 1;
    // The first tile fixes the picture's size, background, cut and pixel format for the whole
    // capture. It is counted even if the canvas cannot be created, so a positive _tiles alone does
    // not mean success.
    if (_tiles++ == 0) {
        _place = place;
        if (!_canvas.Create(_folder + "/picture.raw", place.pictureWidth, place.pictureHeight, b,
                            place.background, _error))
            return;
    }
    int width = 0, height = 0;
    tile->GetSize(width, height);
    const unsigned char* pixels = tile->GetPixelsToRead();
    if (!pixels || b != _canvas.BytesPerPixel()) {
        _error = "a tile came without pixels of the picture's format";
        return;
    }
    if (!_canvas.Place(pixels, width, height, place.x, place.y))
        _error = "cannot write the picture's pixels in " + _folder + ": " +
                 std::strerror(_canvas.Error());
}

// Leaves error untouched on success. WriteResult in ZelCapture.cpp compares the "no tiles" text to
// choose the exit code, so changing the wording here changes that code.
bool StreamedCapture::Complete(std::string& error) const {
    if (!_error.empty())
        error = _error;
    else if (_tiles == 0)
        error = "the capture gave no tiles";
    return _error.empty() && _tiles > 0;
}

// Needs a capture for which Complete returned true, because the cut and the canvas come from the
// first tile.
bool StreamedCapture::Write(OutputFile& output, OutputKind kind, int width, int height, float dpi,
                            std::uint64_t memoryLimit, void (*progress)(int), std::string& error) {
    // The cut is left, bottom, right, top in canvas pixels, with right and top exclusive, so plain
    // differences give its size.
    const int* cut = _place.cut;
    const int cutWidth = cut[2] - cut[0];
    const int cutHeight = cut[3] - cut[1];
    // This path takes no progress callback, so a resampled picture reports no steps.
    if (cutWidth != width || cutHeight != height)
        return WriteResampled(output, kind, width, height, dpi, memoryLimit, error);

    const int b = _canvas.BytesPerPixel();
    PictureResolution resolution;
    if (dpi > 0.0f) {
        resolution.xMillimetres = resolution.yMillimetres = PixelSizeMillimetres(dpi);
        resolution.dpi = dpi;
    } else {
        // The pixel size a picture assembled in memory has: the host's for a new image.
        ZelPixelImage* sample = new (std::nothrow) ZelPixelImage(1, 1, ZelPixelImageL8);
        if (sample) {
            resolution.xMillimetres = sample->GetXPixelSize();
            resolution.yMillimetres = sample->GetYPixelSize();
            sample->Release();
        }
    }
    PictureEncoder encoder;
    const int bandRows = AssemblyBandRows({width, height}, b);
    // Allocated once for a full band; the last band may fill only part of it.
    std::vector<unsigned char> band(
        static_cast<std::size_t>(AssemblyBandBytes({width, height}, b)));
    bool ok = encoder.Begin(kind, output.Stream(), width, height, b - 1, resolution, error);
    const bool fromBottom = encoder.BandsFromBottom();
    for (int done = 0; ok && done < height;) {
        const int rows = std::min(bandRows, height - done);
        // Picture rows of this band, counted from the bottom of the cut.
        const int first = fromBottom ? done : height - done - rows;
        if (!_canvas.Read(cut[1] + first, rows, cut[0], cut[2], band.data())) {
            error = std::string("cannot read the picture's pixels back: ") +
                    std::strerror(_canvas.Error());
            ok = false;
            break;
        }
        ok = encoder.WriteBand(band.data(), rows, error);
        done += rows;
        // The last band gives exactly 100. The command has already reported 100 for the drawing,
        // so these values advance the bar's final block. The double factor keeps 100 * done from
        // overflowing an int.
        if (progress)
            progress(static_cast<int>(100.0 * done / height));
    }
    // Finish runs only when every band was written, and the file is committed only after Finish
    // succeeds.
    ok = ok && encoder.Finish(error);
    if (!ok) {
        error = "cannot write " + output.FinalPath() + ": " + error;
        output.Abandon();
        return false;
    }
    return output.Commit(error);
}

bool StreamedCapture::WriteResampled(OutputFile& output, OutputKind kind, int width, int height,
                                     float dpi, std::uint64_t memoryLimit, std::string& error) {
    const int* cut = _place.cut;
    const int cutWidth = cut[2] - cut[0];
    const int cutHeight = cut[3] - cut[1];
    const int b = _canvas.BytesPerPixel();
    // The cut and its resampling (the host's taps are small beside the two pictures).
    const std::uint64_t need = ImageBytes(cutWidth, cutHeight, b) + ImageBytes(width, height, b);
    // A need equal to the limit is refused too, as in the command's CheckMemory. The test comes
    // before either picture is allocated.
    if (memoryLimit > 0 && need >= memoryLimit) {
        error = "the first viewport's part of the whole " + std::to_string(_place.pictureWidth) +
                " x " + std::to_string(_place.pictureHeight) + " picture (" +
                std::to_string(cutWidth) + " x " + std::to_string(cutHeight) +
                ") is resampled to " + std::to_string(width) + " x " + std::to_string(height) +
                " in memory, which needs " + FormatBytes(need) + ", more than the " +
                FormatBytes(memoryLimit) + " allowed";
        output.Abandon();
        return false;
    }
    ZelPixelImage* part = new (std::nothrow)
        ZelPixelImage(cutWidth, cutHeight, static_cast<ZelPixelImageFormat>(b - 1));
    unsigned char* pixels = part ? part->GetPixelsToModify() : nullptr;
    // Reads the whole cut in one call; a null pixels pointer skips the read.
    bool ok = pixels && _canvas.Read(cut[1], cutHeight, cut[0], cut[2], pixels);
    ZelPixelImage* zoomed = ok ? part->CreateZoomedImage(width, height, 1) : nullptr;
    // The cut is released before the encoding, so only the resampled picture remains in memory
    // while the file is written.
    if (part)
        part->Release();
    if (!zoomed) {
        error = "not enough memory to resample the first viewport's part of the picture";
        output.Abandon();
        return false;
    }
    // Set on the resampled image because its pixels are the ones written; without a dpi it keeps
    // the pixel size it came with.
    if (dpi > 0.0f) {
        zoomed->SetXPixelSize(PixelSizeMillimetres(dpi));
        zoomed->SetYPixelSize(PixelSizeMillimetres(dpi));
    }
    ok = WriteImage(zoomed, output, kind, error, dpi);
    zoomed->Release();
    return ok;
}

} // namespace ZelCapture

// A capture assembled on disk and encoded band by band.
#include "StreamedCapture.h"

#include "BandPipeline.h"
#include "CaptureSizes.h"
#include "ImageWriter.h"
#include "MessageText.h"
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

// Gives back the reference to a tile the canvas has placed.
void ReleaseTile(void* tile) {
    // Gives back the reference Receive takes with AddRef. It is passed as a plain callback, and in
    // the row mode a worker thread of StreamedPng may be the one calling it, not just the
    // capture's thread.
    static_cast<ZelPixelImage*>(tile)->Release();
}

// The cut of the picture on the canvas, read band by band by the encoder's workers.
class CanvasRows : public PictureRows {
public:
    CanvasRows(PictureCanvas& canvas, int left, int bottom, int right)
        : _canvas(canvas), _left(left), _bottom(bottom), _right(right) {}
    // The encoder counts rows from the bottom of the cut, so _bottom is added to reach the
    // canvas's own rows. The result points into the caller's scratch and lasts until that buffer
    // is used again. A null result means the read failed, and Failure then gives the reason.
    const unsigned char* Rows(int first, int count, std::vector<unsigned char>& scratch) override {
        scratch.resize(
            static_cast<std::size_t>(ImageBytes(_right - _left, count, _canvas.BytesPerPixel())));
        return _canvas.Read(_bottom + first, count, _left, _right, scratch.data()) ? scratch.data()
                                                                                   : nullptr;
    }
    std::string Failure() const override {
        return std::string("cannot read the picture's pixels back: ") +
               std::strerror(_canvas.Error());
    }

private:
    PictureCanvas& _canvas;
    int _left, _bottom, _right;
};

// The resolution of the picture: the dpi chosen, else the pixel size a picture assembled in
// memory has, the host's for a new image.
PictureResolution ResolutionOf(float dpi) {
    // A dpi of 0 or less means none was chosen. A 1 x 1 image is then made just to ask the host
    // for its pixel size and is released at once; if it cannot be allocated, the resolution keeps
    // its default values.
    PictureResolution resolution;
    if (dpi > 0.0f) {
        resolution.xMillimetres = resolution.yMillimetres = PixelSizeMillimetres(dpi);
        resolution.dpi = dpi;
        return resolution;
    }
    ZelPixelImage* sample = new (std::nothrow) ZelPixelImage(1, 1, ZelPixelImageL8);
    if (sample) {
        resolution.xMillimetres = sample->GetXPixelSize();
        resolution.yMillimetres = sample->GetYPixelSize();
        sample->Release();
    }
    return resolution;
}

} // namespace

int AssemblyBandRows(PixelSize size, int bytesPerPixel) {
    return BandRows(ImageBytes(size.width, 1, bytesPerPixel), size.height, kBandBytes);
}

std::uint64_t AssemblyBandBytes(PixelSize size, int bytesPerPixel) {
    return ImageBytes(size.width, AssemblyBandRows(size, bytesPerPixel), bytesPerPixel);
}

void StreamedCapture::Sink(void* context, ZelPixelImage* tile, const ZelMMediaTilePlace& place) {
    // The sink returns nothing, so a failure can only be kept in _error, where Complete finds it
    // after the capture.
    StreamedCapture* streamed = static_cast<StreamedCapture*>(context);
    // Nothing is thrown through the library's frames: an allocation that fails fails the picture.
    try {
        streamed->Receive(tile, place);
    } catch (const std::bad_alloc&) {
        streamed->_error = "not enough memory to keep the picture's tiles";
    }
}

void StreamedCapture::Receive(ZelPixelImage* tile, const ZelMMediaTilePlace& place) {
    // The first failure wins: later tiles are ignored without taking a reference, so they cannot
    // replace the reason already kept.
    if (!_error.empty())
        return;
    ZelRefHost::PixelFormat format;
    if (!ZelRefHost::PixelFormatOf(tile->GetFormat(), format)) {
        _error = "a tile came without pixels of the picture's format";
        return;
    }
    const int b = ZelRefHost::BytesPerPixel(format);
    // The size, the cut, the background and the format are known only once a tile comes, so the
    // canvas or the row encoder is set up here. Of later places only x and y are used. A first
    // tile refused above leaves _tiles at 0, but _error is set by then, so GaveNoTiles still
    // answers false.
    if (_tiles++ == 0) {
        _place = place;
        _format = format;
        if (_inRows ? !_png.Start(_folder, place.cut, b, place.background, _rowPlan, _error)
                    : !_canvas.Create(_folder + "/picture.raw", place.pictureWidth,
                                      place.pictureHeight, b, place.background, _error))
            return;
    }
    int width = 0, height = 0;
    tile->GetSize(width, height);
    const unsigned char* pixels = tile->GetPixelsToRead();
    // The bytes per pixel given to the canvas or encoder were fixed by the first tile, so a tile
    // of another format would be read with the wrong stride.
    if (!pixels || format != _format) {
        _error = "a tile came without pixels of the picture's format";
        return;
    }
    // The tile is kept (one reference) until the canvas's thread has placed it, or until its
    // rows are encoded, so that the next tile is drawn meanwhile.
    tile->AddRef();
    if (_inRows) {
        // Add takes over the reference just taken, also when it fails or has no use for the tile:
        // it calls ReleaseTile itself. Releasing here as well would drop the reference twice.
        if (!_png.Add(pixels, width, height, place.x, place.y, &ReleaseTile, tile))
            _error = _png.Failure();
        return;
    }
    if (!_canvas.PlaceLater(pixels, width, height, place.x, place.y, &ReleaseTile, tile))
        _error = "cannot write the picture's pixels in " + QuotedName(_folder) + ": " +
                 std::strerror(_canvas.Error());
}

bool StreamedCapture::Complete(std::string& error) const {
    if (!_error.empty())
        error = _error;
    else if (_tiles == 0)
        error = "the capture gave no tiles";
    return _error.empty() && _tiles > 0;
}

bool StreamedCapture::Write(OutputFile& output, OutputKind kind, int width, int height, float dpi,
                            std::uint64_t memoryLimit, void (*progress)(int),
                            const EncodeSettings& settings, std::string& error) {
    // The memory limit and the encode settings play no part on this path: the plan given to
    // EncodePngInRows already fixed the threads and the band size before the first tile.
    if (_inRows)
        return WriteInRows(output, kind, width, height, ResolutionOf(dpi), progress, error);
    // Tiles are placed by the canvas's own thread, so the last ones may still be on their way.
    // Finish has to come before anything is read back.
    if (!_canvas.Finish()) {
        error = "cannot write the picture's pixels in " + QuotedName(_folder) + ": " +
                std::strerror(_canvas.Error());
        output.Abandon();
        return false;
    }
    // The cut holds left, bottom, right and top, with right and top just past the last column and
    // row: {100, 0, 1380, 720} is 1280 x 720. Asked for at that very size, its rows go straight to
    // the encoder; at another size it has to be resampled first.
    const int* cut = _place.cut;
    const int cutWidth = cut[2] - cut[0];
    const int cutHeight = cut[3] - cut[1];
    if (cutWidth != width || cutHeight != height)
        return WriteResampled(output, kind, width, height, dpi, memoryLimit, settings, error);

    const int b = _canvas.BytesPerPixel();
    const PictureResolution resolution = ResolutionOf(dpi);
    // As many workers as the memory allowed holds.
    EncodeSettings fitted = settings;
    // A limit of 0 means no bound and leaves the thread count as the settings give it.
    if (memoryLimit > 0)
        fitted.threads =
            EncoderThreadsWithin(memoryLimit, kind, width, height, b, settings.threads);
    CanvasRows rows(_canvas, cut[0], cut[1], cut[2]);
    bool ok = EncodePicture(kind, output.Stream(), width, height, _format, resolution, fitted, rows,
                            progress, error);
    if (!ok) {
        error = "cannot write " + QuotedName(output.FinalPath()) + ": " + error;
        output.Abandon();
        return false;
    }
    return output.Commit(error);
}

bool StreamedCapture::WriteInRows(OutputFile& output, OutputKind kind, int width, int height,
                                  const PictureResolution& resolution, void (*progress)(int),
                                  std::string& error) {
    const int* cut = _place.cut;
    // The bands were deflated at the cut's size as the tiles came, so neither the size nor the
    // kind can change any more. Anything else asked for is refused before a byte is written.
    if (kind != OutputKind::Png || cut[2] - cut[0] != width || cut[3] - cut[1] != height) {
        error = "the picture encoded as its tiles came is not the " + std::to_string(width) +
                " x " + std::to_string(height) + " PNG asked for";
        output.Abandon();
        return false;
    }
    // The layout serves here to turn the resolution into pixels per metre; StreamedPng fills in
    // the size and channels from what Start was given.
    const PngLayout layout = PngLayoutOf(width, height, _format, resolution, {});
    if (!_png.Write(output.Stream(), layout.xPerMetre, layout.yPerMetre, progress, error)) {
        error = "cannot write " + QuotedName(output.FinalPath()) + ": " + error;
        output.Abandon();
        return false;
    }
    return output.Commit(error);
}

bool StreamedCapture::WriteResampled(OutputFile& output, OutputKind kind, int width, int height,
                                     float dpi, std::uint64_t memoryLimit,
                                     const EncodeSettings& settings, std::string& error) {
    const int* cut = _place.cut;
    const int cutWidth = cut[2] - cut[0];
    const int cutHeight = cut[3] - cut[1];
    const int b = _canvas.BytesPerPixel();
    const std::uint64_t need = ResampleBytes({cutWidth, cutHeight}, {width, height}, b);
    // The check comes before any large allocation. A need equal to the limit is refused too.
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
    ZelPixelImage* part =
        new (std::nothrow) ZelPixelImage(cutWidth, cutHeight, ZelRefHost::HostFormat(_format));
    unsigned char* pixels = part ? part->GetPixelsToModify() : nullptr;
    // Just the cut is read, as packed rows, so the columns and rows outside it never enter the
    // resampling.
    bool ok = pixels && _canvas.Read(cut[1], cutHeight, cut[0], cut[2], pixels);
    ZelPixelImage* zoomed = ok ? part->CreateZoomedImage(width, height, 1) : nullptr;
    if (part)
        part->Release();
    // A failed allocation or read above also leaves zoomed null, so this one test covers each of
    // those steps. The unscaled part is already released here, so it takes no memory during the
    // encoding.
    if (!zoomed) {
        error = "not enough memory to resample the first viewport's part of the picture";
        output.Abandon();
        return false;
    }
    // Without a chosen dpi, the pixel size the zoomed image already has is left alone.
    if (dpi > 0.0f) {
        zoomed->SetXPixelSize(PixelSizeMillimetres(dpi));
        zoomed->SetYPixelSize(PixelSizeMillimetres(dpi));
    }
    ok = WriteImage(zoomed, output, kind, error, dpi, settings);
    zoomed->Release();
    return ok;
}

} // namespace ZelCapture

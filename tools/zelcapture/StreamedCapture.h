// StreamedCapture: a capture whose picture is assembled on disk instead of in memory. The
// library hands every tile to Sink with its place in the picture; the tiles go into a
// PictureCanvas file in the run's staging folder; Write then reads the canvas band by band,
// cut as the library would cut the picture, and encodes it. Memory holds one tile and one
// band, whatever the picture's size.
//
// A PNG whose tiles come in rows of tiles from the bottom (EncodePngInRows, for a capture of
// one viewpoint block whose cut is the size asked for) skips the canvas: a StreamedPng encodes
// each row of tiles as it completes, while the next is drawn, and Write only writes the file.
//
// Caveats:
// - A picture that must be resampled after the cut (a first viewport of a viewer captured
//   viewpoint by viewpoint, when the cut is not the requested size) is resampled in memory:
//   Write refuses it, naming the bytes, when they are beyond the memory allowed.
// - Sink is called on the capture's thread; one StreamedCapture serves one capture.
#ifndef ZELCAPTURE_STREAMEDCAPTURE_H
#define ZELCAPTURE_STREAMEDCAPTURE_H

#include "Options.h"
#include "PictureCanvas.h"
#include "PictureEncoder.h"
#include "StreamedPng.h"
#include "capture/ZelMMediaCaptureViewer.h"

#include <cstdint>
#include <string>

namespace ZelCapture {

class OutputFile;

// Rows of one band of the assembly pass of a picture of size (at least one, at most its
// height), and the bytes the band holds.
int AssemblyBandRows(PixelSize size, int bytesPerPixel);
std::uint64_t AssemblyBandBytes(PixelSize size, int bytesPerPixel);

class StreamedCapture {
public:
    // The folder the canvas file goes into (the run's staging folder), before the capture.
    void SetFolder(const std::string& folder) { _folder = folder; }
    // The most bytes of tiles gathered in memory before they are written (see PictureCanvas).
    void SetGatherBytes(std::uint64_t bytes) { _canvas.SetGatherBytes(bytes); }
    // Encodes the PNG as the rows of tiles arrive, as plan says, instead of on the canvas.
    void EncodePngInRows(const StreamedPngPlan& plan) {
        _rowPlan = plan;
        _inRows = true;
    }
    // Whether the PNG is encoded as the rows of tiles arrive.
    bool EncodesInRows() const { return _inRows; }
    // Deflated bands of such a PNG that went into its staging file.
    int SpilledBands() const { return _png.SpilledBands(); }

    // The library's tile sink; context is the StreamedCapture.
    static void Sink(void* context, ZelPixelImage* tile, const ZelMMediaTilePlace& place);

    // True when tiles arrived and every one was stored; otherwise error says why.
    bool Complete(std::string& error) const;
    // Whether the capture handed over no tile and nothing failed on the way: the capture gave
    // nothing, rather than the canvas failing.
    bool GaveNoTiles() const { return _error.empty() && _tiles == 0; }

    // Encodes the picture of width x height into output as kind, at dpi when chosen (else the
    // host's pixel size), then commits the file. progress, when set, gets 0 to 100 along the
    // way. memoryLimit bounds the memory of a resampling (0: no bound). settings say how the
    // file is encoded. On failure, error says why and the output is abandoned.
    bool Write(OutputFile& output, OutputKind kind, int width, int height, float dpi,
               std::uint64_t memoryLimit, void (*progress)(int), const EncodeSettings& settings,
               std::string& error);

private:
    void Receive(ZelPixelImage* tile, const ZelMMediaTilePlace& place);
    bool WriteInRows(OutputFile& output, OutputKind kind, int width, int height,
                     const PictureResolution& resolution, void (*progress)(int),
                     std::string& error);
    bool WriteResampled(OutputFile& output, OutputKind kind, int width, int height, float dpi,
                        std::uint64_t memoryLimit, const EncodeSettings& settings,
                        std::string& error);

    std::string _folder;
    PictureCanvas _canvas;
    StreamedPng _png;
    StreamedPngPlan _rowPlan;
    bool _inRows = false;
    ZelMMediaTilePlace _place; // of the first tile: the picture, its cut
    ZelRefHost::PixelFormat _format = ZelRefHost::PixelFormat::Rgba; // of the first tile
    int _tiles = 0;
    std::string _error;
};

} // namespace ZelCapture

#endif

// DeepZoomWriter: a capture written as a deep-zoom image: OUT.dzi (the descriptor), OUT_files/
// (a folder per level of PNG or JPEG tiles) and OUT.html (a page that shows it).
//
// The library hands every tile of the capture to Sink as it is drawn, bottom row of tiles first;
// the rows of a band of tiles go to a DeepZoomPyramid as soon as no later tile can reach them,
// and the pyramid writes its tiles as their rows complete. Memory thus holds one band of the
// capture's tiles and one tile row per level, whatever the picture's height. Everything is
// written into a staging folder beside OUT and moved into place together by Commit; a failed
// or interrupted run leaves nothing (see StagingDirectory).
//
// Caveats:
// - Tiles must come from the bottom of the picture upward, as a plain capture draws them; a
//   capture drawn viewpoint by viewpoint, or cut from a larger picture, is refused (Commit says
//   why), since its tiles would need the whole picture at once.
// - An existing OUT_files folder is replaced as a whole.
// - Sink is called on the capture's thread; one writer serves one capture. Tiles are encoded
//   on worker threads meanwhile (see DeepZoomPyramid).
#ifndef ZELCAPTURE_DEEPZOOMWRITER_H
#define ZELCAPTURE_DEEPZOOMWRITER_H

#include "CaptureSizes.h"
#include "DeepZoomPyramid.h"
#include "Options.h"
#include "StagingDirectory.h"
#include "TileImageFile.h"
#include "capture/ZelMMediaCaptureViewer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZelCapture {

// How a pyramid's tiles are made.
struct DeepZoomSettings {
    TileFormat format = TileFormat::Png;
    int tileSize = 254;
    int overlap = 1;
    int quality = 90; // JPEG's, 1 to 100
    int workers = 1;  // threads that encode tiles at once
};

// The pyramid settings of the command line (tile format, size, JPEG quality, workers).
DeepZoomSettings PyramidSettings(const Options& options);

// The names beside OUT.dzi: the tile folder OUT_files and the page OUT.html.
std::string DeepZoomFilesPath(const std::string& descriptorPath);
std::string DeepZoomPagePath(const std::string& descriptorPath);

// The descriptor of a pyramid of a picture of size.
std::string DeepZoomDescriptor(PixelSize size, const DeepZoomSettings& settings);

class DeepZoomWriter : public PyramidTileOutput {
public:
    // Bytes the writer holds for a picture of size at bytesPerPixel whose capture draws tiles
    // of up to tileRows rows: the band of tiles and the pyramid's rows.
    static std::uint64_t MemoryBytes(PixelSize size, int bytesPerPixel, int tileRows,
                                     const DeepZoomSettings& settings);

    // Makes the staging folder beside path (OUT.dzi), before the capture. On failure, error says
    // why in one line.
    bool Open(const std::string& path, const DeepZoomSettings& settings, std::string& error);

    // The library's tile sink; context is the DeepZoomWriter.
    static void Sink(void* context, ZelPixelImage* tile, const ZelMMediaTilePlace& place);
    // Whether any tile arrived.
    bool HasTiles() const { return _tiles > 0; }
    // Whether no tile came and nothing failed on the way: the capture gave nothing.
    bool GaveNoTiles() const { return _tiles == 0 && _error.empty(); }
    // Takes a whole picture drawn in one piece instead of tiles (a direct drawing).
    void AddPicture(ZelPixelImage* picture);

    // Completes the pyramid of the picture of size (which the capture's tiles must make up),
    // writes the descriptor and the page, and moves the three into place. On failure, error
    // says why and nothing is left.
    bool Commit(PixelSize size, std::string& error);

    // Writes one tile file into the staging folder (the pyramid's output).
    bool WriteTile(int level, int column, int row, const TilePixels& tile,
                   std::string& error) override;

private:
    void Receive(ZelPixelImage* tile, const ZelMMediaTilePlace& place);
    bool Start(const ZelMMediaTilePlace& place, int bytesPerPixel);
    bool ReachRow(int top);
    bool FlushBelow(int row);
    bool WriteText(const std::string& name, const std::string& text, std::string& error);

    std::string _path; // OUT.dzi
    DeepZoomSettings _settings;
    StagingDirectory _staging;
    std::string _filesName; // OUT_files
    DeepZoomPyramid _pyramid;
    PixelSize _picture;
    int _bytesPerPixel = 4;
    unsigned char _background[4] = {0, 0, 0, 0};
    std::vector<unsigned char> _band; // picture rows from _bandBottom upward, bottom row first
    int _bandBottom = 0;              // picture row (from the bottom) of the band's first row
    int _bandRows = 0;
    int _tiles = 0;
    std::string _error;
};

} // namespace ZelCapture

#endif

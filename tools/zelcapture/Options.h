// Command line of zelcapture: its options, their parsing and the values they take.
//
// Everything here is pure: parsing a command line into Options and reading sizes, viewports,
// colours and names. The options are one table (Options.cpp) that the parser reads and the
// usage text is made from. The command (ZelCapture.cpp) turns Options into host and library
// calls; tests call these functions directly.
//
// Caveats:
// - A size is accepted only when both sides fit a signed 32-bit int.
// - Settings of one kind of output (a pyramid's tiles, a TIFF's compression) are refused with
//   the others rather than ignored.
#ifndef ZELCAPTURE_OPTIONS_H
#define ZELCAPTURE_OPTIONS_H

#include "CaptureSizes.h"
#include "TileImageFile.h"
#include "tools/common/ExitCode.h"
#include "tools/common/OptionTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZelCapture {

// Exit codes of the command: the commands' shared set.
using ZelTools::ExitCode;
using ZelTools::ExitFailed;
using ZelTools::ExitInput;
using ZelTools::ExitLimit;
using ZelTools::ExitMemory;
using ZelTools::ExitOk;
using ZelTools::ExitOutput;
using ZelTools::ExitUnavailable;
using ZelTools::ExitUsage;

enum class Layout { Single, SideBySide, Grid2x2, Stacked, Columns3, Grid3x3, TwoD, Overlay };
enum class ProgressMode { Off, Terminal, Always };

// Samples per pixel the command draws with unless --antialias says otherwise: the count whose
// edges are smooth at a cost the benchmark (bench/run) shows to be moderate.
const int kDefaultAntialias = 4;
const int kMaxAntialias = 16;

struct Options {
    std::string modelFile; // empty: the built-in demo scene
    Layout layout = Layout::Single;
    PixelSize viewer{1000, 667};
    PixelSize size;
    bool sizeGiven = false;
    bool firstViewportGiven = false;
    Viewport firstViewport;
    int mode = 0;
    PixelFormat format = PixelFormat::Rgba;
    float background[3] = {1.0f, 1.0f, 1.0f};
    int threads = 0; // worker threads (--threads N); 0: not given, the machine's cores
    bool maxPBufferGiven = false;
    PixelSize maxPBuffer;
    std::string tilesTo;
    bool imageList = false;
    bool direct = false;
    ProgressMode progress = ProgressMode::Off;
    bool askSize = false;
    float dpi = 0.0f;                  // pixels per inch written into the picture; 0: none chosen
    int antialias = kDefaultAntialias; // samples per pixel of every drawing; 1: none
    bool printSizeGiven = false;
    PrintSize printSize;
    bool stats = false;
    long long maxTiles = 10000; // tiles a capture may draw before it is refused
    bool stream = false;        // assemble the picture on disk even when it fits in memory
    TiffCompression tiffCompression = TiffCompression::None; // how a TIFF's strips are stored
    bool tiffCompressionGiven = false;                       // refused for other outputs
    bool memoryGiven = false;
    std::uint64_t memory = 0;      // bytes the capture may hold; without --memory, the free figure
    double importTimeLimit = 60.0; // seconds; 0: no limit
    std::string output;
    OutputKind outputKind = OutputKind::None;
    TileFormat tileFormat = TileFormat::Png; // a deep-zoom pyramid's tiles
    int tileSize = 254;                      // without the overlap of 1
    int jpegQuality = 90;
    bool tileSettingGiven = false; // any of the three: refused for other outputs
};

struct ParseResult {
    bool ok = false;
    bool help = false;
    std::string error; // one line, without the program name
    Options options;
};

// Parses the arguments after the program name.
ParseResult ParseArguments(const std::vector<std::string>& arguments);

// The options as the usage text shows them: the rows of the table the parser reads.
std::vector<const ZelTools::OptionText*> OptionTexts();

// "WxH" or "WXH" with both sides positive integers that fit an int.
bool ParseSize(const std::string& text, PixelSize& size, std::string& error);
// "XMIN,YMIN,XMAX,YMAX": integers, xmin < xmax and ymin < ymax, none negative.
bool ParseViewport(const std::string& text, Viewport& viewport, std::string& error);
// "R,G,B": three numbers from 0 to 1.
bool ParseColor(const std::string& text, float color[3], std::string& error);
// "WxHcm" or "WxHin" (also "inch"): two positive lengths and their unit.
bool ParsePrintSize(const std::string& text, PrintSize& size, std::string& error);
// A resolution in pixels per inch, from 1 to 100000.
bool ParseDpi(const std::string& text, float& dpi, std::string& error);
// Samples per pixel for --antialias: a whole number from 1 (no antialiasing) to kMaxAntialias.
bool ParseAntialias(const std::string& text, int& samples, std::string& error);
bool ParseLayout(const std::string& text, Layout& layout);
bool ParseFormat(const std::string& text, PixelFormat& format);
// .png, .bmp, .tif or .tiff, or .dzi (a deep-zoom pyramid), in any letter case; None for
// anything else.
OutputKind OutputKindOf(const std::string& path);

// Worker threads the capture and the encoding may use: --threads N, else the machine's cores;
// 1 keeps everything on one thread.
int WorkerCount(const Options& options);
// "none", "deflate" or "zstd": how a TIFF's strips are stored; false for anything else.
bool ParseTiffCompression(const std::string& text, TiffCompression& compression);
// A --threads value: a whole number from 1 to kMaxThreads.
bool ParseThreadCount(const std::string& text, int& threads, std::string& error);
const int kMaxThreads = 1024;

// A --max-tiles value: a positive whole number.
bool ParseTileLimit(const std::string& text, long long& limit, std::string& error);
// A --memory value: a positive byte count, with K, M, G or T (also KiB ... TiB) for 2^10 to
// 2^40 bytes.
bool ParseByteSize(const std::string& text, std::uint64_t& bytes, std::string& error);
// OUT.png, column 2, row 3 -> OUT-2-3.png (columns and rows from 1).
std::string TileOutputName(const std::string& output, int column, int row);

} // namespace ZelCapture

#endif

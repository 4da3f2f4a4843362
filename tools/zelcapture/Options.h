// Command line of zelcapture and the size arithmetic behind its checks.
//
// Everything here is pure: parsing a command line into Options, reading sizes, viewports and
// colours, and working out how many bytes a capture needs. The command (ZelCapture.cpp) turns
// Options into host and library calls; tests call these functions directly.
//
// Caveats:
// - Byte counts are 64-bit; a size is accepted only when both sides fit a signed 32-bit int.
// - The memory a tiled capture needs is the library's own estimate (EstimateCapture), asked by
//   the command; only the direct drawing, which the command makes itself, is counted here.
#ifndef ZELCAPTURE_OPTIONS_H
#define ZELCAPTURE_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace ZelCapture {

// Exit codes of the command.
enum ExitCode {
    ExitOk = 0,
    ExitFailed = 1,     // the capture or the dialog gave nothing
    ExitUsage = 2,      // malformed command line or value
    ExitMemory = 3,     // the size needs more memory than is free
    ExitInput = 4,      // the model file cannot be read, is malformed or its import fails
    ExitOutput = 5,     // the output cannot be written
    ExitLimit = 6,      // beyond a limit: the renderer's largest drawing, --max-tiles
    ExitUnavailable = 7 // a feature this build does not have (--ask-size without Qt)
};

struct PixelSize {
    int width = 0;
    int height = 0;
};

struct Viewport {
    int xmin = 0;
    int ymin = 0;
    int xmax = 0;
    int ymax = 0;
};

// A physical size of the picture, in the units of the capture size dialog.
struct PrintSize {
    float width = 0.0f;
    float height = 0.0f;
    int cmUnit = 1; // 1 centimetres, 0 inches
};

enum class Layout { Single, SideBySide, Grid2x2, Stacked, Columns3, Grid3x3, TwoD, Overlay };
enum class PixelFormat { Rgba, Rgb, Grey };
enum class OutputKind { None, Png, Bmp };
enum class ProgressMode { Off, Terminal, Always };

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
    bool threads = false;
    bool maxPBufferGiven = false;
    PixelSize maxPBuffer;
    std::string tilesTo;
    bool imageList = false;
    bool direct = false;
    ProgressMode progress = ProgressMode::Off;
    bool askSize = false;
    float dpi = 0.0f; // pixels per inch written into the picture; 0: none chosen
    bool printSizeGiven = false;
    PrintSize printSize;
    bool stats = false;
    long long maxTiles = 10000;    // tiles a capture may draw before it is refused
    double importTimeLimit = 60.0; // seconds; 0: no limit
    std::string output;
    OutputKind outputKind = OutputKind::None;
};

struct ParseResult {
    bool ok = false;
    bool help = false;
    std::string error; // one line, without the program name
    Options options;
};

// Parses the arguments after the program name.
ParseResult ParseArguments(const std::vector<std::string>& arguments);

// "WxH" (also "W*H" or "WXH") with both sides positive integers that fit an int.
bool ParseSize(const std::string& text, PixelSize& size, std::string& error);
// "XMIN,YMIN,XMAX,YMAX": integers, xmin < xmax and ymin < ymax, none negative.
bool ParseViewport(const std::string& text, Viewport& viewport, std::string& error);
// "R,G,B": three numbers from 0 to 1.
bool ParseColor(const std::string& text, float color[3], std::string& error);
// "WxHcm" or "WxHin" (also "inch"): two positive lengths and their unit.
bool ParsePrintSize(const std::string& text, PrintSize& size, std::string& error);
// A resolution in pixels per inch, from 1 to 100000.
bool ParseDpi(const std::string& text, float& dpi, std::string& error);
bool ParseLayout(const std::string& text, Layout& layout);
bool ParseFormat(const std::string& text, PixelFormat& format);
// .png or .bmp, in any letter case; None for anything else.
OutputKind OutputKindOf(const std::string& path);

// The library's image-format setting (1 RGBA, 2 RGB, 0 one byte), and its bytes per pixel
// from the library's own table of pixel formats.
int LibraryImageFormat(PixelFormat format);
int BytesPerPixel(PixelFormat format);

std::uint64_t ImageBytes(std::int64_t width, std::int64_t height, int bytesPerPixel);

// The whole-viewer size that a first viewport enlarges the capture to, bounded on its larger
// side by maxPixel while keeping the viewer's aspect ratio (as the tiled capture does).
PixelSize WholeViewerSize(PixelSize request, PixelSize viewer, Viewport firstViewport,
                          int maxPixel);

// A --max-tiles value: a positive whole number.
bool ParseTileLimit(const std::string& text, long long& limit, std::string& error);
// Bytes of one direct drawing of width x height: the renderer's colour and depth buffers, the
// RGBA image read back and its conversion.
std::uint64_t DirectDrawingBytes(PixelSize size, PixelFormat format);

// The pixels of a print size at dpi, each side turned into pixels as the capture size dialog
// turns a width or height entry into pixels (truncated, so 10 in at 300 dpi give 2999); a side
// below one pixel gives 0.
PixelSize PrintSizePixels(const PrintSize& size, float dpi);
// Physical size of one pixel in millimetres at dpi pixels per inch, as pixel images carry it.
float PixelSizeMillimetres(float dpi);

// The column-major transform that puts a model with these bounds where the reference viewers'
// cameras look: its centre at (0, 0.8, 0) and its bounding sphere at a radius of 5 units.
// False for empty or degenerate bounds (every point the same).
bool ModelFitTransform(const float minimum[3], const float maximum[3], float transform[16]);

// "1.5 GiB", "730 MiB", "12 KiB", "512 bytes".
std::string FormatBytes(std::uint64_t bytes);

// OUT.png, column 2, row 3 -> OUT-2-3.png (columns and rows from 1).
std::string TileOutputName(const std::string& output, int column, int row);

// The usage text printed by --help.
const char* UsageText();

} // namespace ZelCapture

#endif

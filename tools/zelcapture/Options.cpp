// Command line of zelcapture: parsing the arguments and their values.
#include "Options.h"

#include "dialog/CaptureSizeModel.h"
#include "tools/common/CommandText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ZelCapture {

using ZelTools::EndsWith;
using ZelTools::Lower;

namespace {

// A whole number that fits an int, as every command reads one.
bool ParseInt(const std::string& text, int& value) {
    return ZelTools::ParseInt(text, INT_MIN, INT_MAX, value) == ZelTools::NumberTextError::None;
}

// A decimal number that fits a float, as every command reads one.
bool ParseFloat(const std::string& text, float& value) {
    return ZelTools::ParseDecimal(text, value);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return parts;
}

// The options that take a value, so that "--size" at the end of the line is caught.
bool TakesValue(const std::string& name) {
    static const char* const names[] = {"--scene",
                                        "--layout",
                                        "--viewer",
                                        "--size",
                                        "--first-viewport",
                                        "--mode",
                                        "--format",
                                        "--background",
                                        "--max-pbuffer",
                                        "--tiles-to",
                                        "-o",
                                        "--output",
                                        "--dpi",
                                        "--antialias",
                                        "--print-size",
                                        "--max-tiles",
                                        "--import-time-limit",
                                        "--memory",
                                        "--tiff-compression",
                                        "--tile-format",
                                        "--tile-size",
                                        "--jpeg-quality"};
    for (const char* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

// Puts the option's name in front of its value's error; false, for the caller to return.
bool Refused(const std::string& name, std::string& error) {
    error = name + ": " + error;
    return false;
}

// --tile-format png|jpeg, --tile-size 254|510, --jpeg-quality 1..100.
bool ParseTileSetting(Options& options, const std::string& name, const std::string& value,
                      std::string& error) {
    options.tileSettingGiven = true;
    const std::string text = Lower(value);
    if (name == "--tile-format" && (text == "png" || text == "jpeg" || text == "jpg")) {
        options.tileFormat = text == "png" ? TileFormat::Png : TileFormat::Jpeg;
        return true;
    }
    if (name == "--tile-size" && (value == "254" || value == "510")) {
        options.tileSize = value == "254" ? 254 : 510;
        return true;
    }
    int quality = 0;
    if (name == "--jpeg-quality" && ParseInt(value, quality) && quality >= 1 && quality <= 100) {
        options.jpegQuality = quality;
        return true;
    }
    const char* expected = name == "--tile-format" ? "png or jpeg"
                           : name == "--tile-size" ? "254 or 510 (tiles of 256 or 512 with the "
                                                     "overlap)"
                                                   : "a whole number from 1 to 100";
    error = name + ": expected " + expected + ", got \"" + value + "\"";
    return false;
}

bool ApplyValue(Options& options, const std::string& name, const std::string& value,
                std::string& error) {
    if (name == "--scene") {
        options.modelFile = value == "demo" ? std::string() : value;
    } else if (name == "--layout") {
        if (!ParseLayout(value, options.layout)) {
            error = "--layout: unknown layout \"" + value +
                    "\" (single, side-by-side, grid2x2, stacked, columns3, grid3x3, 2d, overlay)";
            return false;
        }
    } else if (name == "--viewer" || name == "--size" || name == "--max-pbuffer") {
        PixelSize size;
        if (!ParseSize(value, size, error))
            return Refused(name, error);
        if (name == "--viewer") {
            options.viewer = size;
        } else if (name == "--size") {
            options.size = size;
            options.sizeGiven = true;
        } else {
            options.maxPBuffer = size;
            options.maxPBufferGiven = true;
        }
    } else if (name == "--max-tiles") {
        if (!ParseTileLimit(value, options.maxTiles, error))
            return Refused(name, error);
    } else if (name == "--first-viewport") {
        if (!ParseViewport(value, options.firstViewport, error))
            return Refused(name, error);
        options.firstViewportGiven = true;
    } else if (name == "--mode") {
        if (value != "0" && value != "1" && value != "2") {
            error = "--mode: expected 0, 1 or 2, got \"" + value + "\"";
            return false;
        }
        options.mode = value[0] - '0';
    } else if (name == "--format") {
        if (!ParseFormat(value, options.format)) {
            error = "--format: expected rgba, rgb or grey, got \"" + value + "\"";
            return false;
        }
    } else if (name == "--background") {
        if (!ParseColor(value, options.background, error))
            return Refused(name, error);
    } else if (name == "--dpi") {
        if (!ParseDpi(value, options.dpi, error))
            return Refused(name, error);
    } else if (name == "--antialias") {
        if (!ParseAntialias(value, options.antialias, error))
            return Refused(name, error);
    } else if (name == "--print-size") {
        if (!ParsePrintSize(value, options.printSize, error))
            return Refused(name, error);
        options.printSizeGiven = true;
    } else if (name == "--import-time-limit") {
        float seconds = 0.0f;
        if (!ParseFloat(value, seconds) || seconds < 0.0f) {
            error = "--import-time-limit: expected seconds, 0 or more, got \"" + value + "\"";
            return false;
        }
        options.importTimeLimit = seconds;
    } else if (name == "--memory") {
        if (!ParseByteSize(value, options.memory, error))
            return Refused(name, error);
        options.memoryGiven = true;
    } else if (name == "--tiff-compression") {
        if (!ParseTiffCompression(value, options.tiffCompression)) {
            error = "--tiff-compression: expected none, deflate or zstd, got \"" + value + "\"";
            return false;
        }
        options.tiffCompressionGiven = true;
    } else if (name == "--tile-format" || name == "--tile-size" || name == "--jpeg-quality") {
        if (!ParseTileSetting(options, name, value, error))
            return false;
    } else if (name == "--tiles-to") {
        if (value.empty()) {
            error = "--tiles-to: empty directory name";
            return false;
        }
        options.tilesTo = value;
    } else { // -o, --output
        options.output = value;
    }
    return true;
}

bool ApplyFlag(Options& options, const std::string& name) {
    if (name == "--image-list")
        options.imageList = true;
    else if (name == "--direct")
        options.direct = true;
    else if (name == "--progress")
        options.progress = ProgressMode::Terminal;
    else if (name == "--progress=always")
        options.progress = ProgressMode::Always;
    else if (name == "--ask-size")
        options.askSize = true;
    else if (name == "--stats")
        options.stats = true;
    else if (name == "--stream")
        options.stream = true;
    else
        return false;
    return true;
}

// --print-size with --dpi gives the size in pixels.
bool SizeFromPrintSize(Options& options, std::string& error) {
    if (options.sizeGiven) {
        error = "--size and --print-size both give the size: leave out one";
        return false;
    }
    if (options.dpi <= 0.0f) {
        error = "--print-size needs the resolution: add --dpi N (pixels per inch)";
        return false;
    }
    PixelSize size = PrintSizePixels(options.printSize, options.dpi);
    if (size.width < 1 || size.height < 1) {
        error = "--print-size: less than one pixel at " + std::to_string(options.dpi) + " dpi";
        return false;
    }
    options.size = size;
    options.sizeGiven = true;
    return true;
}

// Settings of one kind of output, refused with the others rather than ignored: the pyramid's
// tiles, a TIFF's compression. written is the kind of the pictures the command writes.
bool CheckOutputSettings(const Options& options, OutputKind written, std::string& error) {
    if (written != OutputKind::DeepZoom && options.tileSettingGiven) {
        error = "--tile-format, --tile-size and --jpeg-quality are the tiles of a pyramid: "
                "write -o OUT.dzi, or leave them out";
        return false;
    }
    if (written != OutputKind::Tiff && options.tiffCompressionGiven) {
        error = "--tiff-compression is how a TIFF's strips are stored: write -o OUT.tif, or "
                "leave it out";
        return false;
    }
    return true;
}

// Combinations that cannot work together, checked once the whole line is read.
bool CheckCombination(Options& options, std::string& error) {
    if (options.printSizeGiven && !SizeFromPrintSize(options, error))
        return false;
    if (!options.sizeGiven && !options.askSize) {
        error = "missing --size WxH (or --print-size, or --ask-size)";
        return false;
    }
    if (options.direct && (options.imageList || !options.tilesTo.empty())) {
        error = "--direct draws one picture: it cannot be combined with --image-list or --tiles-to";
        return false;
    }
    if (options.stream && (options.direct || options.imageList || !options.tilesTo.empty())) {
        error = "--stream assembles one picture from the tiles: it cannot be combined with "
                "--direct, --image-list or --tiles-to";
        return false;
    }
    if (options.firstViewportGiven && (options.firstViewport.xmax > options.viewer.width ||
                                       options.firstViewport.ymax > options.viewer.height)) {
        error = "--first-viewport must lie inside the viewer of " +
                std::to_string(options.viewer.width) + " x " +
                std::to_string(options.viewer.height) + " pixels";
        return false;
    }
    if (!options.tilesTo.empty()) {
        options.imageList = true;
        if (!options.output.empty()) {
            error = "--tiles-to writes the tiles into its directory: leave out -o";
            return false;
        }
        return CheckOutputSettings(options, OutputKind::Bmp, error);
    }
    if (options.output.empty()) {
        error = "missing -o OUT.png, -o OUT.bmp, -o OUT.tif or -o OUT.dzi";
        return false;
    }
    options.outputKind = OutputKindOf(options.output);
    if (options.outputKind == OutputKind::None) {
        error = "output \"" + options.output + "\" must end in .png, .bmp, .tif or .dzi";
        return false;
    }
    if (options.outputKind == OutputKind::DeepZoom && options.imageList) {
        error = "--image-list writes the tiles as pictures of their own: it cannot be combined "
                "with a .dzi pyramid";
        return false;
    }
    return CheckOutputSettings(options, options.outputKind, error);
}

} // namespace

ParseResult ParseArguments(const std::vector<std::string>& arguments) {
    ParseResult result;
    Options& options = result.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        std::size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos &&
            TakesValue(name.substr(0, equals))) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        if (name == "-h" || name == "--help") {
            result.help = true;
            result.ok = true;
            return result;
        }
        if (name == "--threads" || name.rfind("--threads=", 0) == 0) {
            // The count is optional: a bare --threads (followed by anything but a number)
            // means the machine's cores.
            if (name != "--threads")
                value = name.substr(std::strlen("--threads="));
            else if (i + 1 < arguments.size() && !arguments[i + 1].empty() &&
                     arguments[i + 1].find_first_not_of("0123456789") == std::string::npos)
                value = arguments[++i];
            options.threads = 0;
            if ((name != "--threads" || !value.empty()) &&
                !ParseThreadCount(value, options.threads, result.error)) {
                Refused("--threads", result.error);
                return result;
            }
        } else if (TakesValue(name)) {
            if (!hasValue) {
                if (i + 1 >= arguments.size()) {
                    result.error = name + " needs a value";
                    return result;
                }
                value = arguments[++i];
            }
            if (!ApplyValue(options, name, value, result.error))
                return result;
        } else if (ApplyFlag(options, name)) {
        } else if (!name.empty() && name[0] == '-') {
            result.error = "unknown option \"" + name + "\"";
            return result;
        } else if (options.modelFile.empty()) {
            options.modelFile = name;
        } else {
            result.error =
                "more than one model file: \"" + options.modelFile + "\" and \"" + name + "\"";
            return result;
        }
    }
    result.ok = CheckCombination(options, result.error);
    return result;
}

bool ParseSize(const std::string& text, PixelSize& size, std::string& error) {
    switch (ZelTools::ParseSizeText(text, INT_MAX, size.width, size.height)) {
    case ZelTools::SizeTextError::None:
        return true;
    case ZelTools::SizeTextError::NoSeparator:
        error = "expected WIDTHxHEIGHT, got \"" + text + "\"";
        return false;
    case ZelTools::SizeTextError::BelowOne:
        error = "width and height must be at least 1, got \"" + text + "\"";
        return false;
    case ZelTools::SizeTextError::NotWholeNumber:
    case ZelTools::SizeTextError::AboveMaximum:
        break;
    }
    error = "expected WIDTHxHEIGHT in whole pixels below 2^31, got \"" + text + "\"";
    return false;
}

bool ParseViewport(const std::string& text, Viewport& viewport, std::string& error) {
    std::vector<std::string> parts = Split(text, ',');
    int v[4] = {0, 0, 0, 0};
    if (parts.size() != 4 || !ParseInt(parts[0], v[0]) || !ParseInt(parts[1], v[1]) ||
        !ParseInt(parts[2], v[2]) || !ParseInt(parts[3], v[3])) {
        error = "expected XMIN,YMIN,XMAX,YMAX in whole pixels, got \"" + text + "\"";
        return false;
    }
    if (v[0] < 0 || v[1] < 0 || v[0] >= v[2] || v[1] >= v[3]) {
        error = "expected 0 <= XMIN < XMAX and 0 <= YMIN < YMAX, got \"" + text + "\"";
        return false;
    }
    viewport = {v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseColor(const std::string& text, float color[3], std::string& error) {
    std::vector<std::string> parts = Split(text, ',');
    float c[3] = {0, 0, 0};
    if (parts.size() != 3 || !ParseFloat(parts[0], c[0]) || !ParseFloat(parts[1], c[1]) ||
        !ParseFloat(parts[2], c[2])) {
        error = "expected R,G,B, got \"" + text + "\"";
        return false;
    }
    for (float component : c) {
        if (component < 0.0f || component > 1.0f) {
            error = "components go from 0 to 1 (1,1,1 is white), got \"" + text + "\"";
            return false;
        }
    }
    for (int i = 0; i < 3; ++i)
        color[i] = c[i];
    return true;
}

bool ParsePrintSize(const std::string& text, PrintSize& size, std::string& error) {
    std::string lower = Lower(text);
    int cmUnit = ZelMMediaDialog::Centimetres;
    std::string lengths;
    if (EndsWith(lower, "cm")) {
        lengths = lower.substr(0, lower.size() - 2);
    } else if (EndsWith(lower, "inch") || EndsWith(lower, "in")) {
        cmUnit = ZelMMediaDialog::Inches;
        lengths = lower.substr(0, lower.size() - (EndsWith(lower, "inch") ? 4 : 2));
    } else {
        error = "expected WIDTHxHEIGHT with cm or in, like 84.1x118.9cm, got \"" + text + "\"";
        return false;
    }
    std::size_t at = lengths.find_first_of("x*");
    float width = 0.0f, height = 0.0f;
    if (at == std::string::npos || !ParseFloat(lengths.substr(0, at), width) ||
        !ParseFloat(lengths.substr(at + 1), height) || !(width > 0.0f) || !(height > 0.0f)) {
        error = "expected two positive lengths WIDTHxHEIGHT, got \"" + text + "\"";
        return false;
    }
    size = {width, height, cmUnit};
    return true;
}

bool ParseDpi(const std::string& text, float& dpi, std::string& error) {
    float value = 0.0f;
    if (!ParseFloat(text, value) || value < 1.0f || value > 100000.0f) {
        error = "expected pixels per inch from 1 to 100000, got \"" + text + "\"";
        return false;
    }
    dpi = value;
    return true;
}

bool ParseAntialias(const std::string& text, int& samples, std::string& error) {
    int value = 0;
    if (!ParseInt(text, value) || value < 1 || value > kMaxAntialias) {
        error = "expected samples per pixel from 1 (off) to " + std::to_string(kMaxAntialias) +
                ", got \"" + text + "\"";
        return false;
    }
    samples = value;
    return true;
}

bool ParseLayout(const std::string& text, Layout& layout) {
    static const struct {
        const char* name;
        Layout layout;
    } layouts[] = {{"single", Layout::Single},     {"side-by-side", Layout::SideBySide},
                   {"grid2x2", Layout::Grid2x2},   {"stacked", Layout::Stacked},
                   {"columns3", Layout::Columns3}, {"grid3x3", Layout::Grid3x3},
                   {"2d", Layout::TwoD},           {"overlay", Layout::Overlay}};
    for (const auto& entry : layouts) {
        if (text == entry.name) {
            layout = entry.layout;
            return true;
        }
    }
    return false;
}

bool ParseFormat(const std::string& text, PixelFormat& format) {
    if (text == "rgba")
        format = PixelFormat::Rgba;
    else if (text == "rgb")
        format = PixelFormat::Rgb;
    else if (text == "grey" || text == "gray")
        format = PixelFormat::Grey;
    else
        return false;
    return true;
}

OutputKind OutputKindOf(const std::string& path) {
    return ZelTools::OutputKindOf(path);
}

bool ParseTiffCompression(const std::string& text, TiffCompression& compression) {
    if (text == "none")
        compression = TiffCompression::None;
    else if (text == "deflate")
        compression = TiffCompression::Deflate;
    else if (text == "zstd")
        compression = TiffCompression::Zstd;
    else
        return false;
    return true;
}

int WorkerCount(const Options& options) {
    if (options.threads > 0)
        return options.threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(std::min<unsigned>(cores, kMaxThreads)) : 1;
}

bool ParseThreadCount(const std::string& text, int& threads, std::string& error) {
    int parsed = 0;
    if (ZelTools::ParseInt(text, 1, kMaxThreads, parsed) != ZelTools::NumberTextError::None) {
        error = "expected a number of threads from 1 to " + std::to_string(kMaxThreads) +
                ", got \"" + text + "\"";
        return false;
    }
    threads = parsed;
    return true;
}

bool ParseTileLimit(const std::string& text, long long& limit, std::string& error) {
    // Twelve digits at most: far beyond any capture.
    if (ZelTools::ParseWholeNumber(text, 1, 999999999999LL, limit) !=
        ZelTools::NumberTextError::None) {
        error = "expected a number of tiles of at least 1, got \"" + text + "\"";
        return false;
    }
    return true;
}

bool ParseByteSize(const std::string& text, std::uint64_t& bytes, std::string& error) {
    static const struct {
        const char* suffix;
        int shift;
    } units[] = {{"tib", 40}, {"gib", 30}, {"mib", 20}, {"kib", 10}, {"t", 40},
                 {"g", 30},   {"m", 20},   {"k", 10},   {"b", 0}};
    std::string number = Lower(text);
    int shift = 0;
    for (const auto& unit : units) {
        if (EndsWith(number, unit.suffix)) {
            number.resize(number.size() - std::strlen(unit.suffix));
            shift = unit.shift;
            break;
        }
    }
    long long count = 0;
    const bool read = ZelTools::ParseWholeNumber(number, 1, 999999999999999LL, count) ==
                      ZelTools::NumberTextError::None;
    const std::uint64_t value = read ? static_cast<std::uint64_t>(count) : 0;
    if (value < 1 || (shift > 0 && value > (~std::uint64_t(0) >> shift))) {
        error = "expected a positive number of bytes, with K, M, G or T for KiB to TiB, got \"" +
                text + "\"";
        return false;
    }
    bytes = value << shift;
    return true;
}

std::string TileOutputName(const std::string& output, int column, int row) {
    std::size_t slash = output.find_last_of('/');
    std::size_t dot = output.find_last_of('.');
    std::string suffix = "-" + std::to_string(column) + "-" + std::to_string(row);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return output + suffix;
    return output.substr(0, dot) + suffix + output.substr(dot);
}

} // namespace ZelCapture

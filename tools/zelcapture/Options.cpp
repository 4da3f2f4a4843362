// Command line of zelcapture: parsing the arguments and their values.
#include "Options.h"

#include "dialog/CaptureSizeModel.h"
#include "tools/common/CommandText.h"
#include "tools/common/OptionTable.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

namespace ZelCapture {

using ZelTools::EndsWith;
using ZelTools::Lower;

namespace {

// A whole number that fits an int, as every command reads one.
bool ParseInt(const std::string& text, int& value) {
    // The bounds are the whole range of int, so any narrower limit is the caller's to check:
    // ParseViewport refuses negative corners, ParseAntialias anything outside 1 to kMaxAntialias.
    return ZelTools::ParseInt(text, INT_MIN, INT_MAX, value) == ZelTools::NumberTextError::None;
}

// A decimal number that fits a float, as every command reads one.
bool ParseFloat(const std::string& text, float& value) {
    return ZelTools::ParseDecimal(text, value);
}

// Cuts text at each separator and keeps empty parts, so n separators give n + 1 parts: "1,,2"
// gives "1", "" and "2", and empty text gives one empty part. Callers rely on this, as a missing
// or extra component shows up in the count of parts or as a part that is no number.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        // After a trailing separator start equals the length of the text, which substr accepts:
        // the next round adds an empty part and ends the loop.
        start = at + 1;
    }
    return parts;
}

// Options' values: each reading sets what its option sets, or says what is wrong with the value.
using ZelTools::OptionShown;
using ZelTools::OptionValue;

// A size into one of the options' sizes, marking it given.
bool ReadSize(const char* value, PixelSize& size, bool& given, std::string& error) {
    if (!ParseSize(value, size, error))
        return false;
    // Set only once the value has been read, so that CheckCombination can tell a size from the
    // command line from one that was never given.
    given = true;
    return true;
}

// Refuses a value: the message names what was expected and what was given. Always false.
bool Expected(const char* expected, const char* value, std::string& error) {
    error = std::string("expected ") + expected + ", got \"" + value + "\"";
    return false;
}

// ParseLayout only says yes or no, so the message is made here. Its list of names repeats the
// table in ParseLayout and the usage text in kOptions: a new layout has to be added to all three.
bool ReadLayout(Options& o, const char* value, std::string& error) {
    if (ParseLayout(value, o.layout))
        return true;
    error = std::string("unknown layout \"") + value +
            "\" (single, side-by-side, grid2x2, stacked, columns3, grid3x3, 2d, overlay)";
    return false;
}

// Compares the text itself rather than a parsed number, so other spellings of the same number,
// such as "01" or "+1", are refused.
bool ReadMode(Options& o, const char* value, std::string& error) {
    const std::string text = value;
    if (text != "0" && text != "1" && text != "2")
        return Expected("0, 1 or 2", value, error);
    // The text is known to be one digit here, so the distance from '0' is its value: '2' - '0' is
    // 2.
    o.mode = text[0] - '0';
    return true;
}

// Without a count, the machine's cores.
bool ReadThreads(Options& o, const char* value, std::string& error) {
    // Zero is what WorkerCount reads as "use the cores". Setting it first means that a bare
    // --threads also undoes a count given earlier on the line.
    o.threads = 0;
    // The null test has to come first: ParseThreadCount takes a std::string, which must not be
    // made from a null pointer.
    return !value || ParseThreadCount(value, o.threads, error);
}

// The value is null when the option stands alone, which asks for the bar on a terminal only.
// Without the option, progress keeps its default, Off.
bool ReadProgress(Options& o, const char* value, std::string& error) {
    if (value && std::string(value) != "always")
        return Expected("always", value, error);
    o.progress = value ? ProgressMode::Always : ProgressMode::Terminal;
    return true;
}

// Zero passes, as it stands for no limit; only negative numbers and text that is no number are
// refused. The target is written only after both tests.
bool ReadImportTimeLimit(Options& o, const char* value, std::string& error) {
    float seconds = 0.0f;
    if (!ParseFloat(value, seconds) || seconds < 0.0f)
        return Expected("seconds, 0 or more", value, error);
    o.importTimeLimit = seconds;
    return true;
}

bool ReadTiffCompression(Options& o, const char* value, std::string& error) {
    if (!ParseTiffCompression(value, o.tiffCompression))
        return Expected("none, deflate or zstd", value, error);
    // Recorded for "none" too, although that is the default: CheckOutputSettings refuses the
    // option itself for other outputs, whatever its value.
    o.tiffCompressionGiven = true;
    return true;
}

bool ReadTileFormat(Options& o, const char* value, std::string& error) {
    // The three readers of tile settings share this flag and set it before they look at the value.
    // The early setting has no effect on a refused value, since ParseArguments then returns before
    // CheckCombination reads the flag.
    o.tileSettingGiven = true;
    const std::string text = Lower(value);
    if (text != "png" && text != "jpeg" && text != "jpg")
        return Expected("png or jpeg", value, error);
    // "jpeg" and "jpg" are one format. The text was lowered first, so "PNG" and "JPG" are accepted
    // as well, unlike the values of --tiff-compression, which must be in lower case.
    o.tileFormat = text == "png" ? TileFormat::Png : TileFormat::Jpeg;
    return true;
}

// Two sizes only, compared as text. With an overlap of 1 on both sides, 254 becomes 256 and 510
// becomes 512.
bool ReadTileSize(Options& o, const char* value, std::string& error) {
    o.tileSettingGiven = true;
    const std::string text = value;
    if (text != "254" && text != "510")
        return Expected("254 or 510 (tiles of 256 or 512 with the overlap)", value, error);
    o.tileSize = text == "254" ? 254 : 510;
    return true;
}

bool ReadJpegQuality(Options& o, const char* value, std::string& error) {
    o.tileSettingGiven = true;
    // The range is given to the parser, which writes straight into the options; no local copy is
    // needed because a refused value ends the reading of the line.
    if (ZelTools::ParseInt(value, 1, 100, o.jpegQuality) != ZelTools::NumberTextError::None)
        return Expected("a whole number from 1 to 100", value, error);
    return true;
}

// An empty name is refused because an empty tilesTo means that the option was not given:
// CheckCombination would otherwise go on as if --tiles-to were absent.
bool ReadTilesTo(Options& o, const char* value, std::string& error) {
    if (!*value) {
        error = "empty directory name";
        return false;
    }
    o.tilesTo = value;
    return true;
}

// The options of zelcapture, in the order the usage text shows them.
const ZelTools::Option<Options> kOptions[] = {
    {{"--scene", nullptr, "demo | MODEL_FILE", OptionValue::Required, OptionShown::Optional,
      "the built-in demo scene (default) or a model file"},
     [](Options& o, const char* value, std::string&) {
         // The demo scene is stored as an empty file name. ReadModelFile takes an empty name as
         // still free, so "--scene demo" followed by a model file is no conflict and the file is
         // drawn.
         o.modelFile = std::string(value) == "demo" ? std::string() : value;
         return true;
     }},
    {{"--layout", nullptr, "LAYOUT", OptionValue::Required, OptionShown::Optional,
      "single (default), side-by-side, grid2x2, stacked, columns3, grid3x3, 2d, overlay"},
     ReadLayout},
    {{"--viewer", nullptr, "WxH", OptionValue::Required, OptionShown::Optional,
      "graphic size of the viewer (default 1000x667)"},
     [](Options& o, const char* value, std::string& error) {
         // No flag records that the viewer's size was given, because it has a usable default and
         // nothing later asks where it came from.
         return ParseSize(value, o.viewer, error);
     }},
    {{"--size", nullptr, "WxH", OptionValue::Required, OptionShown::Required,
      "size of the picture"},
     [](Options& o, const char* value, std::string& error) {
         return ReadSize(value, o.size, o.sizeGiven, error);
     }},
    {{"--first-viewport", nullptr, "XMIN,YMIN,XMAX,YMAX", OptionValue::Required,
      OptionShown::Optional, "capture only this viewer region (pixels, y down)"},
     [](Options& o, const char* value, std::string& error) {
         // The flag takes the result of the parsing, so firstViewport is used only when it was
         // read. Whether it fits the viewer is checked in CheckCombination, as --viewer may come
         // later on the line.
         o.firstViewportGiven = ParseViewport(value, o.firstViewport, error);
         return o.firstViewportGiven;
     }},
    {{"--mode", nullptr, "0|1|2", OptionValue::Required, OptionShown::Optional,
      "0 off-screen copy of the viewer's support (default), 1 the viewer's support, colour "
      "restored, 2 not restored"},
     ReadMode},
    {{"--format", nullptr, "rgba|rgb|grey", OptionValue::Required, OptionShown::Optional,
      "pixel format of the picture (default rgba)"},
     [](Options& o, const char* value, std::string& error) {
         // ParseFormat gives no message of its own. Expected writes one and returns false, so the
         // whole expression is false exactly when the format is unknown.
         return ParseFormat(value, o.format) || Expected("rgba, rgb or grey", value, error);
     }},
    {{"--background", nullptr, "R,G,B", OptionValue::Required, OptionShown::Optional,
      "background colour, components 0 to 1 (default 1,1,1)"},
     [](Options& o, const char* value, std::string& error) {
         return ParseColor(value, o.background, error);
     }},
    {{"--threads", nullptr, "N", OptionValue::Count, OptionShown::Optional,
      "worker threads for the tile copies and the encoding (default: the machine's cores; 1: "
      "one thread)"},
     ReadThreads},
    {{"--max-pbuffer", nullptr, "WxH", OptionValue::Required, OptionShown::Optional,
      "lower the largest off-screen drawing of the capture (more, smaller tiles; no effect on "
      "--direct)"},
     [](Options& o, const char* value, std::string& error) {
         return ReadSize(value, o.maxPBuffer, o.maxPBufferGiven, error);
     }},
    {{"--tiles-to", nullptr, "DIR", OptionValue::Required, OptionShown::Optional,
      "write the tiles as BMP files into DIR, print the grid"},
     ReadTilesTo},
    {{"--image-list", nullptr, nullptr, OptionValue::None, OptionShown::Optional,
      "write the tiles as OUT-COLUMN-ROW files (from 1, rows from the bottom) instead of one "
      "picture"},
     [](Options& o, const char*, std::string&) {
         o.imageList = true;
         return true;
     }},
    {{"--direct", nullptr, nullptr, OptionValue::None, OptionShown::Optional,
      "one off-screen drawing at WxH instead of tiles"},
     [](Options& o, const char*, std::string&) {
         o.direct = true;
         return true;
     }},
    {{"--progress", nullptr, "always", OptionValue::Attached, OptionShown::Optional,
      "progress bar on standard error when it is a terminal (always: also when it is not)"},
     ReadProgress},
    {{"--ask-size", nullptr, nullptr, OptionValue::None, OptionShown::Optional,
      "choose the size and resolution in the capture size dialog first"},
     [](Options& o, const char*, std::string&) {
         o.askSize = true;
         return true;
     }},
    {{"--dpi", nullptr, "N", OptionValue::Required, OptionShown::Optional,
      "resolution written into the picture, pixels per inch"},
     [](Options& o, const char* value, std::string& error) {
         return ParseDpi(value, o.dpi, error);
     }},
    {{"--antialias", nullptr, "N", OptionValue::Required, OptionShown::Optional,
      "samples per pixel, smooth edges (default 4; 1: off, every pixel exactly as the renderer "
      "rasterizes it)"},
     [](Options& o, const char* value, std::string& error) {
         return ParseAntialias(value, o.antialias, error);
     }},
    {{"--print-size", nullptr, "WxHcm|WxHin", OptionValue::Required, OptionShown::Optional,
      "the size as a print at --dpi: 84.1x118.9cm, 33.1x46.8in"},
     [](Options& o, const char* value, std::string& error) {
         o.printSizeGiven = ParsePrintSize(value, o.printSize, error);
         return o.printSizeGiven;
     }},
    {{"--max-tiles", nullptr, "N", OptionValue::Required, OptionShown::Optional,
      "draw up to N tiles (default 10000); a capture that needs more is refused, naming the "
      "count"},
     [](Options& o, const char* value, std::string& error) {
         return ParseTileLimit(value, o.maxTiles, error);
     }},
    {{"--stats", nullptr, nullptr, OptionValue::None, OptionShown::Optional,
      "print times and peak memory on standard output"},
     [](Options& o, const char*, std::string&) {
         o.stats = true;
         return true;
     }},
    {{"--import-time-limit", nullptr, "SECONDS", OptionValue::Required, OptionShown::Optional,
      "give up a model import after SECONDS seconds (default 60; 0: no limit)"},
     ReadImportTimeLimit},
    {{"--stream", nullptr, nullptr, OptionValue::None, OptionShown::Optional,
      "assemble the picture on disk, tile by tile, then encode it band by band; a PNG of one "
      "viewpoint block, memory allowing, is encoded as its rows of tiles arrive instead (chosen "
      "by itself when the picture does not fit in memory)"},
     [](Options& o, const char*, std::string&) {
         o.stream = true;
         return true;
     }},
    {{"--memory", nullptr, "BYTES", OptionValue::Required, OptionShown::Optional,
      "memory the capture may hold, like 1G or 512M (default: what is free)"},
     [](Options& o, const char* value, std::string& error) {
         o.memoryGiven = ParseByteSize(value, o.memory, error);
         return o.memoryGiven;
     }},
    {{"--tiff-compression", nullptr, "none|deflate|zstd", OptionValue::Required,
      OptionShown::Optional,
      "how a TIFF's strips are stored: as they are (default), deflated or zstd-compressed, each "
      "with the horizontal predictor, on the worker threads"},
     ReadTiffCompression},
    {{"--tile-format", nullptr, "png|jpeg", OptionValue::Required, OptionShown::Optional,
      "a .dzi pyramid's tiles (default png)"},
     ReadTileFormat},
    {{"--tile-size", nullptr, "254|510", OptionValue::Required, OptionShown::Optional,
      "their size without the overlap of 1 (default 254)"},
     ReadTileSize},
    {{"--jpeg-quality", nullptr, "N", OptionValue::Required, OptionShown::Optional,
      "JPEG tiles' quality, 1 to 100 (default 90)"},
     ReadJpegQuality},
    {{"-o", "--output", "OUT.png|OUT.bmp|OUT.tif|OUT.dzi", OptionValue::Required,
      OptionShown::Required,
      "output file; PNG, BMP or TIFF by its name, or OUT.dzi: a deep-zoom pyramid, the tiles "
      "in OUT_files/ and OUT.html, a page that shows it in a browser"},
     [](Options& o, const char* value, std::string&) {
         // The name is taken as it is. Its ending is judged in CheckCombination, once it is known
         // whether --tiles-to makes an output file out of place.
         o.output = value;
         return true;
     }},
};

// The one operand: the model file.
bool ReadModelFile(Options& o, const std::string& name, std::string& error) {
    // A name set by --scene counts too, so a model file may be given either way but not by both
    // when --scene has already stored one.
    if (!o.modelFile.empty()) {
        error = "more than one model file: \"" + o.modelFile + "\" and \"" + name + "\"";
        return false;
    }
    o.modelFile = name;
    return true;
}

// The message of a line the table refused.
std::string FaultMessage(const ZelTools::ArgumentsRead& read) {
    switch (read.fault) {
    case ZelTools::ArgumentFault::UnknownOption:
        return "unknown option \"" + read.argument + "\"";
    case ZelTools::ArgumentFault::MissingValue:
        return read.argument + " needs a value";
    case ZelTools::ArgumentFault::RefusedValue:
        // The argument is put in front of the reader's message, which does not name the option: a
        // wrong mode reads --mode: expected 0, 1 or 2, got "7".
        return read.argument + ": " + read.error;
    // A refused operand has no option to name, and ReadModelFile's message already quotes the
    // files, so it is passed on unchanged.
    case ZelTools::ArgumentFault::RefusedOperand:
    case ZelTools::ArgumentFault::None:
        break;
    }
    return read.error;
}

// --print-size with --dpi gives the size in pixels.
bool SizeFromPrintSize(Options& options, std::string& error) {
    // Refused rather than letting one win, since the two sizes could differ. This runs after the
    // whole line is read, so the order of --print-size, --dpi and --size does not matter.
    if (options.sizeGiven) {
        error = "--size and --print-size both give the size: leave out one";
        return false;
    }
    // ParseDpi accepts nothing below 1, so zero here means that --dpi was not given.
    if (options.dpi <= 0.0f) {
        error = "--print-size needs the resolution: add --dpi N (pixels per inch)";
        return false;
    }
    PixelSize size = PrintSizePixels(options.printSize, options.dpi);
    // Both lengths are positive by now, but a tiny print at a low resolution can still come to
    // nothing: 0.001 inch at 100 dpi is a tenth of a pixel.
    if (size.width < 1 || size.height < 1) {
        error = "--print-size: less than one pixel at " + std::to_string(options.dpi) + " dpi";
        return false;
    }
    options.size = size;
    // From here on the print size counts as a given --size, which is what the next test in
    // CheckCombination looks for.
    options.sizeGiven = true;
    return true;
}

// Settings of one kind of output, refused with the others rather than ignored: the pyramid's
// tiles, a TIFF's compression. written is the kind of the pictures the command writes.
bool CheckOutputSettings(const Options& options, OutputKind written, std::string& error) {
    // Asks whether the option was given, not whether its value differs from the default, so
    // "--tile-size 254" with a PNG is refused too.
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
    // Must come before the test for a missing size, because SizeFromPrintSize is what sets
    // sizeGiven for a command that has only --print-size.
    if (options.printSizeGiven && !SizeFromPrintSize(options, error))
        return false;
    // With --ask-size the size may be left out, as the dialog supplies it; one given as well is
    // kept in the options.
    if (!options.sizeGiven && !options.askSize) {
        error = "missing --size WxH (or --print-size, or --ask-size)";
        return false;
    }
    if (options.direct && (options.imageList || !options.tilesTo.empty())) {
        error = "--direct draws one picture: it cannot be combined with --image-list or --tiles-to";
        return false;
    }
    // tilesTo is tested next to imageList here and in the test above because --tiles-to sets
    // imageList only further down.
    if (options.stream && (options.direct || options.imageList || !options.tilesTo.empty())) {
        error = "--stream assembles one picture from the tiles: it cannot be combined with "
                "--direct, --image-list or --tiles-to";
        return false;
    }
    // Only the upper corner needs a test, as ParseViewport has already ensured 0 <= min < max. The
    // far edge may equal the viewer's size: in the default viewer of 1000 x 667 an XMAX of 1000
    // passes and 1001 is refused.
    if (options.firstViewportGiven && (options.firstViewport.xmax > options.viewer.width ||
                                       options.firstViewport.ymax > options.viewer.height)) {
        error = "--first-viewport must lie inside the viewer of " +
                std::to_string(options.viewer.width) + " x " +
                std::to_string(options.viewer.height) + " pixels";
        return false;
    }
    if (!options.tilesTo.empty()) {
        // Writing tiles into a directory is a form of the image list, so later code needs to look
        // at one flag only. No output name is needed on this path, and outputKind stays None.
        options.imageList = true;
        if (!options.output.empty()) {
            error = "--tiles-to writes the tiles into its directory: leave out -o";
            return false;
        }
        // The tiles are BMP files, so both the pyramid's settings and the TIFF compression are out
        // of place and get refused.
        return CheckOutputSettings(options, OutputKind::Bmp, error);
    }
    if (options.output.empty()) {
        error = "missing -o OUT.png, -o OUT.bmp, -o OUT.tif or -o OUT.dzi";
        return false;
    }
    // Stored in the options so that the kind is worked out from the name once, after every option
    // has been read.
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
    // Reached with --image-list as well: the tiles then take the ending of the output name, so a
    // TIFF compression is accepted with OUT.tif.
    return CheckOutputSettings(options, options.outputKind, error);
}

} // namespace

// Reads the line in two passes: the table's readers fill result.options one argument at a time,
// then CheckCombination tests them together and fills in what follows from them, such as the size
// and the output kind. Unless ok is set and help is not, the options may be half filled and should
// not be used.
ParseResult ParseArguments(const std::vector<std::string>& arguments) {
    ParseResult result;
    const ZelTools::ArgumentsRead read =
        ZelTools::ReadArguments(kOptions, arguments, result.options, ReadModelFile);
    // Help comes before faults and combinations, so asking for it succeeds without the options a
    // capture requires, such as --size and -o.
    if (read.help) {
        result.help = true;
        result.ok = true;
        return result;
    }
    if (read.fault != ZelTools::ArgumentFault::None) {
        result.error = FaultMessage(read);
        return result;
    }
    result.ok = CheckCombination(result.options, result.error);
    return result;
}

// The table has static storage, so pointers into its rows stay valid for as long as the program
// runs.
std::vector<const ZelTools::OptionText*> OptionTexts() {
    return ZelTools::TextsOf(kOptions);
}

bool ParseSize(const std::string& text, PixelSize& size, std::string& error) {
    // The upper bound is INT_MAX, 2147483647, since PixelSize holds its sides as int. The parser
    // is handed the two sides directly, so a caller should not count on size keeping its old value
    // after a failure.
    switch (ZelTools::ParseSizeText(text, INT_MAX, size.width, size.height)) {
    case ZelTools::SizeTextError::None:
        return true;
    case ZelTools::SizeTextError::NoSeparator:
        error = "expected WIDTHxHEIGHT, got \"" + text + "\"";
        return false;
    case ZelTools::SizeTextError::BelowOne:
        error = "width and height must be at least 1, got \"" + text + "\"";
        return false;
    // Both cases share the message below the switch, which states the two rules at once: whole
    // pixels, and less than 2^31.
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
    // The count is tested first, which keeps the indexing within the parts; the later tests run
    // only when there are exactly four.
    if (parts.size() != 4 || !ParseInt(parts[0], v[0]) || !ParseInt(parts[1], v[1]) ||
        !ParseInt(parts[2], v[2]) || !ParseInt(parts[3], v[3])) {
        error = "expected XMIN,YMIN,XMAX,YMAX in whole pixels, got \"" + text + "\"";
        return false;
    }
    // The comparisons are strict, so a region without area is refused: "10,10,10,20" has no width.
    // On any failure viewport is left as it was.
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
    // All three components are checked before the first is copied, so a refused colour such as
    // "1,0.5,2" leaves the background untouched.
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
    // Lowering the text lets "CM", "IN" and a capital X through the tests below; the messages
    // still quote the text as it was typed.
    std::string lower = Lower(text);
    int cmUnit = ZelMMediaDialog::Centimetres;
    std::string lengths;
    if (EndsWith(lower, "cm")) {
        lengths = lower.substr(0, lower.size() - 2);
    } else if (EndsWith(lower, "inch") || EndsWith(lower, "in")) {
        cmUnit = ZelMMediaDialog::Inches;
        // The unit is cut off by its length, four letters for "inch" and two for "in", so that
        // only the two lengths and their separator remain.
        lengths = lower.substr(0, lower.size() - (EndsWith(lower, "inch") ? 4 : 2));
    } else {
        error = "expected WIDTHxHEIGHT with cm or in, like 84.1x118.9cm, got \"" + text + "\"";
        return false;
    }
    // The sides may be separated by x or by an asterisk. For "84.1x118.9cm" the lengths are
    // "84.1x118.9", the separator is at 4, and the sides read as 84.1 and 118.9.
    std::size_t at = lengths.find_first_of("x*");
    float width = 0.0f, height = 0.0f;
    // The separator is tested before substr uses its position. Writing !(width > 0.0f) instead of
    // width <= 0.0f also refuses a value that is not a number, for which every such comparison is
    // false.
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
    // The lower limit of 1 keeps every accepted resolution apart from 0, which stands for none
    // chosen.
    if (!ParseFloat(text, value) || value < 1.0f || value > 100000.0f) {
        error = "expected pixels per inch from 1 to 100000, got \"" + text + "\"";
        return false;
    }
    dpi = value;
    return true;
}

bool ParseAntialias(const std::string& text, int& samples, std::string& error) {
    int value = 0;
    // Read into a local value first, so samples changes only when the number is in range.
    if (!ParseInt(text, value) || value < 1 || value > kMaxAntialias) {
        error = "expected samples per pixel from 1 (off) to " + std::to_string(kMaxAntialias) +
                ", got \"" + text + "\"";
        return false;
    }
    samples = value;
    return true;
}

// Names must match exactly, letter case included: "Single" is unknown. When no entry matches,
// layout keeps its value.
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

// Lower case only, with both spellings of grey; an unknown name leaves format as it was.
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
    // The qualification is needed: without it the call would find this function again and never
    // end.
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
    // A count from the command line is used as it is, even above the number of cores;
    // ParseThreadCount has already limited it to kMaxThreads.
    if (options.threads > 0)
        return options.threads;
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the number is unknown, which becomes one thread.
    // Otherwise the cores are capped at kMaxThreads: 16 gives 16, 2048 gives 1024. The result is
    // therefore at least 1.
    return cores > 0 ? static_cast<int>(std::min<unsigned>(cores, kMaxThreads)) : 1;
}

bool ParseThreadCount(const std::string& text, int& threads, std::string& error) {
    int parsed = 0;
    // Zero is refused although Options uses it for "not given": to ask for the machine's cores,
    // the count is left out.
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

// Splits the text into a number and a unit, then shifts the number by the unit's power of two.
// "512M" becomes "512" with a shift of 20, which is 536870912 bytes; without a unit the shift is 0
// and the number is the bytes.
bool ParseByteSize(const std::string& text, std::uint64_t& bytes, std::string& error) {
    static const struct {
        const char* suffix;
        int shift;
    } units[] = {{"tib", 40}, {"gib", 30}, {"mib", 20}, {"kib", 10}, {"t", 40},
                 {"g", 30},   {"m", 20},   {"k", 10},   {"b", 0}};
    std::string number = Lower(text);
    int shift = 0;
    // The first match wins, so the order of the table matters: "1gib" also ends in "b", and with
    // that entry first it would lose one letter and keep "1gi". "1GB" is not a unit here: only the
    // "b" is cut off, and "1g" is no whole number.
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
    // A number that could not be read becomes 0, which the next test refuses along with values
    // that are too large.
    const std::uint64_t value = read ? static_cast<std::uint64_t>(count) : 0;
    // The largest value that survives the shift is all ones shifted right by the same amount. For
    // T that is 2^24 - 1, so 16777215T is accepted and 16777216T refused instead of losing its top
    // bits.
    if (value < 1 || (shift > 0 && value > (~std::uint64_t(0) >> shift))) {
        error = "expected a positive number of bytes, with K, M, G or T for KiB to TiB, got \"" +
                text + "\"";
        return false;
    }
    bytes = value << shift;
    return true;
}

// Puts the tile's column and row before the extension, so each tile keeps the ending that decides
// its format: "out/pic.tif" with column 2 and row 3 gives "out/pic-2-3.tif".
std::string TileOutputName(const std::string& output, int column, int row) {
    std::size_t slash = output.find_last_of('/');
    std::size_t dot = output.find_last_of('.');
    std::string suffix = "-" + std::to_string(column) + "-" + std::to_string(row);
    // A dot before the last slash belongs to a directory, not to an extension. In "run.1/tiles"
    // the dot is at 3 and the slash at 5, so the numbers go at the end: "run.1/tiles-2-3".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return output + suffix;
    return output.substr(0, dot) + suffix + output.substr(dot);
}

} // namespace ZelCapture

// Deep-zoom pyramids: the levels made row by row (against the picture and a halving computed
// here), the command's .dzi output (its levels against the same capture written as a PNG, the
// descriptor, refusals, nothing left after a failure or a signal), and the viewer page shown in
// headless Chromium at every level, its screenshots against the picture.
#include "DeepZoomPyramid.h"
#include "DeepZoomViewerPage.h"
#include "DeepZoomWriter.h"
#include "support/ExecProgram.h"
#include "support/HeadlessBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <jpeglib.h>
#include <map>
#include <mutex>
#include <png.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace ZelCapture;
namespace fs = std::filesystem;

namespace {

// Pixels top row first, channels bytes per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 4;
    std::vector<unsigned char> pixels;

    unsigned char* At(int x, int y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
    const unsigned char* At(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

Picture MakePicture(int width, int height, int channels) {
    Picture picture{width, height, channels, {}};
    picture.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    unsigned state = 12345u + width * 31u + height;
    for (unsigned char& byte : picture.pixels) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 16);
    }
    return picture;
}

// The level below: each pixel the mean of the (up to) 2 x 2 pixels above it, worked out in
// floating point.
Picture Halve(const Picture& above) {
    Picture below{(above.width + 1) / 2, (above.height + 1) / 2, above.channels, {}};
    below.pixels.resize(static_cast<std::size_t>(below.width) * below.height * below.channels);
    for (int y = 0; y < below.height; ++y) {
        for (int x = 0; x < below.width; ++x) {
            for (int k = 0; k < above.channels; ++k) {
                double sum = 0.0;
                int count = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        if (2 * x + dx < above.width && 2 * y + dy < above.height) {
                            sum += above.At(2 * x + dx, 2 * y + dy)[k];
                            ++count;
                        }
                below.At(x, y)[k] = static_cast<unsigned char>(std::lround(sum / count));
            }
        }
    }
    return below;
}

// The largest difference of any byte of two pictures of one size, and their mean difference.
struct Difference {
    int largest = 0;
    double mean = 0.0;
};

Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return {256, 256.0};
    double sum = 0.0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int step = std::abs(a.pixels[i] - b.pixels[i]);
        d.largest = std::max(d.largest, step);
        sum += step;
    }
    d.mean = a.pixels.empty() ? 0.0 : sum / static_cast<double>(a.pixels.size());
    return d;
}

// Places tile at (left, top) of level, checking (with checkShared) that pixels two tiles share
// agree; false (with why) when they do not or the tile reaches outside.
bool PlaceTile(Picture& level, std::vector<bool>& written, const Picture& tile, int left, int top,
               bool checkShared, std::string& why) {
    if (left + tile.width > level.width || top + tile.height > level.height) {
        why = "tile reaches outside its level";
        return false;
    }
    for (int y = 0; y < tile.height; ++y) {
        for (int x = 0; x < tile.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(top + y) * level.width + left + x;
            unsigned char* pixel = level.At(left + x, top + y);
            const unsigned char* source = tile.At(x, y);
            if (checkShared && written[at] && !std::equal(source, source + tile.channels, pixel)) {
                why = "two tiles disagree at " + std::to_string(left + x) + "," +
                      std::to_string(top + y);
                return false;
            }
            std::copy(source, source + tile.channels, pixel);
            written[at] = true;
        }
    }
    return true;
}

// The tiles a pyramid hands out, kept in memory (from worker threads).
class MemoryTiles : public PyramidTileOutput {
public:
    bool WriteTile(int level, int column, int row, const TilePixels& tile, std::string&) override {
        Picture copy{tile.width, tile.height, tile.bytesPerPixel, {}};
        const std::size_t rowBytes = static_cast<std::size_t>(tile.width) * tile.bytesPerPixel;
        for (int y = 0; y < tile.height; ++y)
            copy.pixels.insert(copy.pixels.end(), tile.pixels + y * tile.stride,
                               tile.pixels + y * tile.stride + rowBytes);
        std::lock_guard<std::mutex> hold(_lock);
        if (!tiles.emplace(std::make_tuple(level, column, row), std::move(copy)).second)
            ++repeated;
        return true;
    }

    std::map<std::tuple<int, int, int>, Picture> tiles;
    int repeated = 0;

private:
    std::mutex _lock;
};

// Reassembles every level of a pyramid of size from tiles got by (level, column, row), each
// tile checked against its span and, unless lossy, the pixels tiles share for agreement; the
// levels come first (level 0) to last.
std::vector<Picture> Reassemble(PixelSize size, int channels, int tileSize, int overlap,
                                const std::function<bool(int, int, int, Picture&)>& tileAt,
                                bool lossy = false) {
    std::vector<Picture> levels;
    for (int level = 0; level < PyramidLevelCount(size); ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const PixelSize s = PyramidLevelSize(size, level);
        Picture picture{s.width, s.height, channels, {}};
        picture.pixels.resize(static_cast<std::size_t>(s.width) * s.height * channels);
        std::vector<bool> written(static_cast<std::size_t>(s.width) * s.height, false);
        for (int row = 0; row < PyramidTileCount(s.height, tileSize); ++row) {
            for (int column = 0; column < PyramidTileCount(s.width, tileSize); ++column) {
                Picture tile;
                if (!tileAt(level, column, row, tile)) {
                    ADD_FAILURE() << "no tile " << column << "_" << row;
                    continue;
                }
                const PixelSpan xs = PyramidTileSpan(column, s.width, tileSize, overlap);
                const PixelSpan ys = PyramidTileSpan(row, s.height, tileSize, overlap);
                EXPECT_EQ(tile.width, xs.end - xs.begin) << column << "_" << row;
                EXPECT_EQ(tile.height, ys.end - ys.begin) << column << "_" << row;
                std::string why;
                EXPECT_TRUE(PlaceTile(picture, written, tile, xs.begin, ys.begin, !lossy, why))
                    << why;
            }
        }
        EXPECT_EQ(std::count(written.begin(), written.end(), false), 0) << "pixels no tile covers";
        levels.push_back(std::move(picture));
    }
    return levels;
}

// The full level equals the picture; every lower level equals the halving of the one above
// within one level.
void ExpectPyramidOf(const Picture& picture, const std::vector<Picture>& levels,
                     int fullLevelLargest = 0, double lowerMean = 0.0) {
    ASSERT_FALSE(levels.empty());
    const Difference full = Compare(levels.back(), picture);
    EXPECT_LE(full.largest, fullLevelLargest) << "full level, mean " << full.mean;
    for (std::size_t level = levels.size() - 1; level > 0; --level) {
        const Difference d = Compare(levels[level - 1], Halve(levels[level]));
        if (lowerMean > 0.0)
            EXPECT_LE(d.mean, lowerMean) << "level " << level - 1;
        else
            EXPECT_LE(d.largest, 1) << "level " << level - 1 << " against the halving above";
    }
}

TEST(DeepZoomPyramid, LevelsAreThePictureAndItsHalvings) {
    const struct {
        int width, height, channels, tileSize, overlap;
    } cases[] = {
        {1, 1, 4, 254, 1},     {255, 254, 4, 254, 1},  {509, 1000, 3, 254, 1}, {1021, 3, 1, 254, 1},
        {600, 257, 4, 254, 1}, {1100, 515, 3, 510, 1}, {300, 700, 4, 64, 3},   {129, 130, 1, 32, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " tiles " +
                     std::to_string(c.tileSize) + "+" + std::to_string(c.overlap));
        const Picture picture = MakePicture(c.width, c.height, c.channels);
        MemoryTiles output;
        DeepZoomPyramid pyramid;
        std::string error;
        ASSERT_TRUE(pyramid.Begin({c.width, c.height}, c.channels, c.tileSize, c.overlap, 4,
                                  &output, error))
            << error;
        // The bottom row first, as the capture draws.
        for (int y = c.height - 1; y >= 0; --y)
            ASSERT_TRUE(pyramid.AddRow(picture.At(0, y), error)) << error;
        EXPECT_EQ(pyramid.RowsLeft(), 0);
        EXPECT_FALSE(pyramid.AddRow(picture.At(0, 0), error)) << "a row too many";
        EXPECT_EQ(output.repeated, 0);
        const std::vector<Picture> levels =
            Reassemble({c.width, c.height}, c.channels, c.tileSize, c.overlap,
                       [&](int level, int column, int row, Picture& tile) {
                           auto found = output.tiles.find({level, column, row});
                           if (found == output.tiles.end())
                               return false;
                           tile = found->second;
                           return true;
                       });
        std::size_t expected = 0;
        for (int level = 0; level < PyramidLevelCount({c.width, c.height}); ++level) {
            const PixelSize s = PyramidLevelSize({c.width, c.height}, level);
            expected += static_cast<std::size_t>(PyramidTileCount(s.width, c.tileSize)) *
                        PyramidTileCount(s.height, c.tileSize);
        }
        EXPECT_EQ(output.tiles.size(), expected) << "tiles beyond the grid";
        ExpectPyramidOf(picture, levels);
    }
}

TEST(DeepZoomPyramid, LevelSizesFollowTheFormat) {
    // One pixel at level 0, each level ceil(half) of the next.
    EXPECT_EQ(PyramidLevelCount({1, 1}), 1);
    EXPECT_EQ(PyramidLevelCount({2, 1}), 2);
    EXPECT_EQ(PyramidLevelCount({40000, 40000}), 17);
    EXPECT_EQ(PyramidLevelCount({100000, 3}), 18);
    const PixelSize size{40000, 30001};
    for (int level = PyramidLevelCount(size) - 1; level > 0; --level) {
        const PixelSize above = PyramidLevelSize(size, level);
        const PixelSize below = PyramidLevelSize(size, level - 1);
        EXPECT_EQ(below.width, (above.width + 1) / 2);
        EXPECT_EQ(below.height, (above.height + 1) / 2);
    }
    EXPECT_EQ(PyramidLevelSize(size, 0).width, 1);
    EXPECT_EQ(PyramidLevelSize(size, 0).height, 1);
}

TEST(DeepZoomViewerPage, NamesAreQuotedForScriptAndHtml) {
    EXPECT_EQ(ScriptString("a\"b\\c</script>"), "\"a\\\"b\\\\c\\u003c/script\\u003e\"");
    EXPECT_EQ(HtmlText("<b>&\"x\""), "&lt;b&gt;&amp;&quot;x&quot;");
    DeepZoomSettings settings;
    const std::string page = DeepZoomViewerPage("x</script><script>alert(1)", {10, 20}, settings);
    EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);
    EXPECT_NE(page.find("Redistribution and use in source and binary forms"), std::string::npos)
        << "the viewer's licence is in the page";
    for (const char* marker : {"@TITLE@", "@LICENCE@", "@PICTURE@", "@SCRIPT@"})
        EXPECT_EQ(page.find(marker), std::string::npos) << marker;
}

// ---------------------------------------------------------------------------------------------
// The built command

#ifdef ZELCAPTURE_PATH

// A fresh folder for a test's files, removed with everything in it.
class Folder {
public:
    Folder() {
        std::string pattern = "/tmp/zel-dzi-XXXXXX";
        if (mkdtemp(pattern.data()))
            _path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(_path, ignored);
    }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }
    const std::string& Path() const { return _path; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(_path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string _path;
};

struct Outcome {
    int exitCode = -1;
    std::string err;
};

// Runs zelcapture with the arguments, standard error kept.
Outcome RunCommand(std::vector<std::string> arguments) {
    Folder logs;
    const std::string errPath = logs / "err";
    arguments.insert(arguments.begin(), ZELCAPTURE_PATH);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen(errPath.c_str(), "w", stderr);
        ExecProgram(arguments);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    outcome.err = text.str();
    return outcome;
}

extern "C" void PngFailed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Decodes a PNG file (8 bits, grey, RGB or RGBA) or PNG bytes in memory.
bool DecodePng(std::FILE* file, Picture& picture) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.channels = png_get_channels(png, info);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height *
                          picture.channels);
    std::vector<png_bytep> rows(picture.height);
    for (int y = 0; y < picture.height; ++y)
        rows[y] = picture.At(0, y);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool ReadJpeg(std::FILE* file, Picture& picture) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.channels = info.output_components;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height *
                          picture.channels);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.At(0, static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// A PNG or JPEG file by its name.
bool ReadPicture(const std::string& path, Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    const bool ok = jpeg ? ReadJpeg(file, picture) : DecodePng(file, picture);
    std::fclose(file);
    return ok;
}

// Drops the alpha of an RGBA picture (a JPEG pyramid's tiles have none).
Picture WithoutAlpha(const Picture& picture) {
    if (picture.channels != 4)
        return picture;
    Picture rgb{picture.width, picture.height, 3, {}};
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        rgb.pixels.insert(rgb.pixels.end(), &picture.pixels[i], &picture.pixels[i + 3]);
    return rgb;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The descriptor's layout, read back: false when it is not the one expected form.
struct Descriptor {
    std::string format;
    int overlap = -1, tileSize = -1, width = -1, height = -1;
};

bool ParseDescriptor(const std::string& text, Descriptor& d) {
    static const std::regex form(
        "<\\?xml version=\"1\\.0\" encoding=\"UTF-8\"\\?>\\s*"
        "<Image xmlns=\"http://schemas\\.microsoft\\.com/deepzoom/2008\" Format=\"(png|jpg)\" "
        "Overlap=\"([0-9]+)\" TileSize=\"([0-9]+)\">\\s*"
        "<Size Width=\"([0-9]+)\" Height=\"([0-9]+)\"/>\\s*</Image>\\s*");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return false;
    d.format = m[1];
    d.overlap = std::stoi(m[2]);
    d.tileSize = std::stoi(m[3]);
    d.width = std::stoi(m[4]);
    d.height = std::stoi(m[5]);
    return true;
}

// Reads a pyramid written by the command: its descriptor, then every level from its files,
// with no file beyond the grid.
std::vector<Picture> ReadPyramid(const std::string& descriptorPath, int channels,
                                 Descriptor& descriptor) {
    EXPECT_TRUE(ParseDescriptor(ReadText(descriptorPath), descriptor)) << ReadText(descriptorPath);
    const PixelSize size{descriptor.width, descriptor.height};
    const std::string files = DeepZoomFilesPath(descriptorPath);
    std::set<std::string> expected, found;
    for (int level = 0; level < PyramidLevelCount(size); ++level) {
        const PixelSize s = PyramidLevelSize(size, level);
        for (int row = 0; row < PyramidTileCount(s.height, descriptor.tileSize); ++row)
            for (int column = 0; column < PyramidTileCount(s.width, descriptor.tileSize); ++column)
                expected.insert(std::to_string(level) + "/" + std::to_string(column) + "_" +
                                std::to_string(row) + "." + descriptor.format);
    }
    for (const auto& entry : fs::recursive_directory_iterator(files))
        if (entry.is_regular_file())
            found.insert(fs::relative(entry.path(), files).string());
    EXPECT_EQ(found, expected);
    return Reassemble(
        size, channels, descriptor.tileSize, descriptor.overlap,
        [&](int level, int column, int row, Picture& tile) {
            return ReadPicture(files + "/" + std::to_string(level) + "/" + std::to_string(column) +
                                   "_" + std::to_string(row) + "." + descriptor.format,
                               tile);
        },
        descriptor.format == "jpg");
}

TEST(DeepZoomCommand, PyramidLevelsAreTheCapturedPicture) {
    const struct {
        std::vector<std::string> options;
        int channels;
        const char* format;
        int tileSize;
        int fullLevelLargest; // JPEG's loss
        double lowerMean;
    } cases[] = {
        {{}, 4, "png", 254, 0, 0.0},
        {{"--format", "grey", "--tile-size", "510"}, 1, "png", 510, 0, 0.0},
        {{"--direct", "--format", "rgb"}, 3, "png", 254, 0, 0.0},
        {{"--tile-format", "jpeg", "--jpeg-quality", "95"}, 3, "jpg", 254, 255, 5.0},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& option : c.options)
            name += option + " ";
        SCOPED_TRACE(name);
        Folder dir;
        std::vector<std::string> common = {"--viewer", "400x267", "--size", "1300x1100"};
        common.insert(common.end(), c.options.begin(), c.options.end());
        std::vector<std::string> png = common, dzi = common;
        png.insert(png.end(), {"-o", dir / "p.png"});
        dzi.insert(dzi.end(), {"-o", dir / "p.dzi"});
        const Outcome pngRun = RunCommand(png);
        ASSERT_EQ(pngRun.exitCode, 0) << pngRun.err;
        const Outcome dziRun = RunCommand(dzi);
        ASSERT_EQ(dziRun.exitCode, 0) << dziRun.err;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.dzi", "p.html", "p.png", "p_files"}));

        Picture picture;
        ASSERT_TRUE(ReadPicture(dir / "p.png", picture));
        Descriptor descriptor;
        const std::vector<Picture> levels = ReadPyramid(
            dir / "p.dzi", c.channels == 4 && c.format[0] == 'j' ? 3 : c.channels, descriptor);
        EXPECT_EQ(descriptor.format, c.format);
        EXPECT_EQ(descriptor.tileSize, c.tileSize);
        EXPECT_EQ(descriptor.overlap, 1);
        EXPECT_EQ(descriptor.width, 1300);
        EXPECT_EQ(descriptor.height, 1100);
        if (c.format[0] == 'j') {
            const Difference full = Compare(levels.back(), WithoutAlpha(picture));
            EXPECT_LE(full.mean, 2.0) << "JPEG's loss at quality 95";
            ExpectPyramidOf(WithoutAlpha(picture), levels, c.fullLevelLargest, c.lowerMean);
        } else {
            ExpectPyramidOf(picture, levels);
        }
        const std::string page = ReadText(dir / "p.html");
        EXPECT_NE(page.find("\"name\": \"p\", \"width\": 1300, \"height\": 1100"),
                  std::string::npos);
    }
}

TEST(DeepZoomCommand, RefusalsAndFailuresLeaveNothing) {
    const struct {
        std::vector<std::string> arguments; // after --viewer 200x134 --size 600x400
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--tile-format", "gif"}, 2, "--tile-format: expected png or jpeg, got \"gif\""},
        {{"--tile-size", "256"}, 2, "--tile-size: expected 254 or 510"},
        {{"--jpeg-quality", "0"}, 2, "--jpeg-quality: expected a whole number from 1 to 100"},
        {{"--image-list"}, 2, "cannot be combined with a .dzi pyramid"},
        {{"--layout", "side-by-side"}, 2, "a .dzi pyramid cannot be made from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Folder dir;
        std::vector<std::string> arguments = {"--viewer", "200x134", "--size", "600x400"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"-o", dir / "p.dzi"});
        const Outcome outcome = RunCommand(arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_TRUE(dir.Names().empty()) << dir.Names()[0];
    }
    // Places that cannot take the pyramid.
    Folder dir;
    {
        std::ofstream(dir / "file_files") << "not a folder";
        const Outcome outcome =
            RunCommand({"--viewer", "200x134", "--size", "600x400", "-o", dir / "file.dzi"});
        EXPECT_EQ(outcome.exitCode, 5) << outcome.err;
        EXPECT_NE(outcome.err.find(dir / "file_files" + ": it is not a folder"), std::string::npos)
            << outcome.err;
    }
    const Outcome missing =
        RunCommand({"--viewer", "200x134", "--size", "600x400", "-o", dir / "missing/p.dzi"});
    EXPECT_EQ(missing.exitCode, 5) << missing.err;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"file_files"});
}

TEST(DeepZoomCommand, AnOldPyramidIsReplacedWhole) {
    Folder dir;
    fs::create_directories(dir / "p_files/20");
    std::ofstream(dir / "p_files/20/0_0.png") << "old";
    std::ofstream(dir / "p_files/stale.txt") << "old";
    const Outcome outcome =
        RunCommand({"--viewer", "200x134", "--size", "300x200", "-o", dir / "p.dzi"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_FALSE(fs::exists(dir / "p_files/20"));
    EXPECT_FALSE(fs::exists(dir / "p_files/stale.txt"));
    EXPECT_TRUE(fs::exists(dir / "p_files/9/0_0.png"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.dzi", "p.html", "p_files"}));
}

TEST(DeepZoomCommand, AFullDiskOrASignalLeavesNothing) {
    {
        // Every file the run writes is capped below a tile's size: the first tile fails.
        Folder dir;
        const pid_t child = fork();
        if (child == 0) {
            struct rlimit limit = {100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
            std::freopen("/dev/null", "w", stderr);
            ExecProgram(
                {ZELCAPTURE_PATH, "--viewer", "200x134", "--size", "900x600", "-o", dir / "p.dzi"});
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
        EXPECT_TRUE(dir.Names().empty()) << dir.Names()[0];
    }
    {
        // Stopped while the tiles are being written.
        Folder dir;
        int errPipe[2];
        ASSERT_EQ(pipe(errPipe), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(errPipe[1], STDERR_FILENO);
            close(errPipe[0]);
            ExecProgram({ZELCAPTURE_PATH, "--viewer", "200x134", "--max-pbuffer", "64x64",
                         "--progress=always", "--size", "3000x2010", "-o", dir / "p.dzi"});
        }
        close(errPipe[1]);
        // The first progress line after the start: tiles are being drawn and written.
        std::string lines;
        char ch = 0;
        while (read(errPipe[0], &ch, 1) == 1 && std::count(lines.begin(), lines.end(), '%') < 2)
            lines += ch;
        kill(child, SIGINT);
        int status = 0;
        waitpid(child, &status, 0);
        close(errPipe[0]);
        EXPECT_TRUE(WIFSIGNALED(status)) << lines;
        EXPECT_TRUE(dir.Names().empty()) << dir.Names()[0];
    }
}

// The screenshot's part at (left, top) of the size of expected, in expected's channels (without
// the screenshot's alpha).
Picture Cut(const Picture& shot, int left, int top, int width, int height, int channels) {
    Picture part{width, height, channels, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k)
                part.pixels.push_back(shot.At(left + x, top + y)[k]);
    return part;
}

// What a level shows one to one at (left, top) over width x height screen pixels, in RGB. A
// level's pixel stands for 2^k of the picture's, so its last one may stand for fewer: the
// browser draws the level into the picture's own extent, and a level of one tile is squeezed
// by stretch (its pixels over its extent in screen pixels) as nearest sampling does.
Picture Shown(const Picture& level, int left, int top, int width, int height, double stretchX,
              double stretchY) {
    const Picture rgb = WithoutAlpha(level);
    Picture part{width, height, 3, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int u = std::min(rgb.width - 1, left + static_cast<int>((x + 0.5) * stretchX));
            const int v = std::min(rgb.height - 1, top + static_cast<int>((y + 0.5) * stretchY));
            part.pixels.insert(part.pixels.end(), rgb.At(u, v), rgb.At(u, v) + 3);
        }
    }
    return part;
}

// The picture as shown scaled by scale with its top-left corner at (left, top) of a screen of
// width x height: each screen pixel the mean of the picture's pixels under it.
Picture Scaled(const Picture& picture, double scale, double left, double top, int width,
               int height) {
    const Picture rgb = WithoutAlpha(picture);
    Picture shown{width, height, 3, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(0, static_cast<int>((x - left) / scale));
            const int x1 = std::min(rgb.width, static_cast<int>(std::ceil((x + 1 - left) / scale)));
            const int y0 = std::max(0, static_cast<int>((y - top) / scale));
            const int y1 = std::min(rgb.height, static_cast<int>(std::ceil((y + 1 - top) / scale)));
            for (int k = 0; k < 3; ++k) {
                double sum = 0.0;
                for (int v = y0; v < y1; ++v)
                    for (int u = x0; u < x1; ++u)
                        sum += rgb.At(u, v)[k];
                const int count = std::max(1, (x1 - x0) * (y1 - y0));
                shown.pixels.push_back(static_cast<unsigned char>(std::lround(sum / count)));
            }
        }
    }
    return shown;
}

// Opens the page at query and takes its screenshot.
void Shoot(HeadlessBrowser& browser, const std::string& page, const std::string& query,
           Picture& shot) {
    std::string error, png;
    ASSERT_TRUE(browser.Navigate("file://" + page + "?" + query, error)) << error;
    ASSERT_TRUE(browser.WaitForTitle("ready", 30.0, error)) << error;
    ASSERT_TRUE(browser.Screenshot(png, error)) << error;
    std::FILE* file = fmemopen(png.data(), png.size(), "rb");
    ASSERT_NE(file, nullptr);
    const bool decoded = DecodePng(file, shot);
    std::fclose(file);
    ASSERT_TRUE(decoded);
}

// The share of bytes of two pictures of one size that differ by more than step.
double ShareBeyond(const Picture& a, const Picture& b, int step) {
    std::size_t beyond = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        beyond += std::abs(a.pixels[i] - b.pixels[i]) > step ? 1 : 0;
    return a.pixels.empty() ? 0.0 : static_cast<double>(beyond) / a.pixels.size();
}

// Where the browser shows the pyramid: every level one to one (a part of it as large as the
// window, from its middle) against the picture's halvings, and the whole picture scaled into
// the window against the picture scaled here. The picture's sides are multiples of 512, so
// that every level of more than one tile has whole pixels.
TEST(DeepZoomViewer, PageShowsThePictureAtEveryLevel) {
    if (HeadlessBrowser::Program().empty()) {
        if (std::getenv("ZEL_REQUIRE_CHROMIUM"))
            FAIL() << "chromium is not installed, and ZEL_REQUIRE_CHROMIUM asks for it";
        GTEST_SKIP() << "chromium is not installed: the viewer page is not checked "
                        "(scripts/packages.txt lists it)";
    }
    Folder dir;
    const std::vector<std::string> common = {"--viewer", "400x267", "--size", "2560x1536"};
    for (const char* output : {"p.png", "p.dzi"}) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"-o", dir / output});
        const Outcome outcome = RunCommand(arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    }
    Picture picture;
    ASSERT_TRUE(ReadPicture(dir / "p.png", picture));
    std::vector<Picture> levels = {picture};
    while (levels.front().width > 1 || levels.front().height > 1)
        levels.insert(levels.begin(), Halve(levels.front()));

    const int width = 640, height = 480;
    HeadlessBrowser browser;
    std::string error;
    ASSERT_TRUE(browser.Start(width, height, error)) << error;
    for (std::size_t level = 0; level < levels.size(); ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Picture& expected = levels[level];
        // The level's extent in screen pixels, and the whole ones in the window.
        const double step = std::ldexp(1.0, static_cast<int>(levels.size() - 1 - level));
        const double extentX = picture.width / step, extentY = picture.height / step;
        const int x = std::max(0, (expected.width - width) / 2);
        const int y = std::max(0, (expected.height - height) / 2);
        const int w = std::min(width, static_cast<int>(extentX) - x);
        const int h = std::min(height, static_cast<int>(extentY) - y);
        Picture shot;
        Shoot(browser, dir / "p.html",
              "level=" + std::to_string(level) + "&x=" + std::to_string(x) +
                  "&y=" + std::to_string(y),
              shot);
        ASSERT_EQ(shot.width, width);
        ASSERT_EQ(shot.height, height);
        const Picture shown = Cut(shot, 0, 0, w, h, 3);
        const Picture part =
            Shown(expected, x, y, w, h, expected.width / extentX, expected.height / extentY);
        const Difference d = Compare(shown, part);
        EXPECT_LE(d.mean, 1.0) << "largest " << d.largest;
        EXPECT_LE(ShareBeyond(shown, part, 8), 0.01);
        // Beyond a small level, the page's background.
        if (extentX < width - 1) {
            EXPECT_EQ(shot.At(width - 1, 0)[0], 0x20);
        }
    }
    // The whole picture, fitted into the window and centred.
    Picture shot;
    Shoot(browser, dir / "p.html", "home=1", shot);
    const double scale = std::min(double(width) / picture.width, double(height) / picture.height);
    const double left = (width - picture.width * scale) / 2;
    const double top = (height - picture.height * scale) / 2;
    const int x0 = static_cast<int>(std::ceil(left)) + 2, y0 = static_cast<int>(std::ceil(top)) + 2;
    const int w = width - 2 * x0, h = height - 2 * y0;
    const Picture shown = Cut(shot, x0, y0, w, h, 3);
    const Picture scaled = Cut(Scaled(picture, scale, left, top, width, height), x0, y0, w, h, 3);
    const Difference d = Compare(shown, scaled);
    EXPECT_LE(d.mean, 2.0) << "largest " << d.largest;
}

#endif
} // namespace

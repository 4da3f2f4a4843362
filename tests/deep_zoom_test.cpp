// Deep-zoom output: the command's .dzi pyramid (its levels against the same capture written as
// a PNG, the descriptor, refusals, nothing left after a failure or a signal), and the viewer
// page shown in headless Chromium at every level, its screenshots against the picture.
#include "DeepZoomPyramid.h"
#include "DeepZoomViewerPage.h"
#include "DeepZoomWriter.h"
#include "support/DeepZoomPictures.h"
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
using namespace DeepZoomTest;

namespace {

TEST(DeepZoomViewerPage, NamesAreQuotedForScriptAndHtml) {
    EXPECT_EQ(ScriptString("a\"b\\c</script>"), "\"a\\\"b\\\\c\\u003c/script\\u003e\"");
    EXPECT_EQ(HtmlText("<b>&\"x\""), "&lt;b&gt;&amp;&quot;x&quot;");
    DeepZoomSettings settings;
    // The name would close the page's script and open another if it went in unquoted, so that
    // sequence must not appear in the finished page.
    const std::string page = DeepZoomViewerPage("x</script><script>alert(1)", {10, 20}, settings);
    EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);
    EXPECT_NE(page.find("Redistribution and use in source and binary forms"), std::string::npos)
        << "the viewer's licence is in the page";
    // A marker still in the page would be a placeholder that was not filled in.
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
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and it
        // creates the folder under the resulting name.
        std::string pattern = "/tmp/zel-dzi-XXXXXX";
        if (mkdtemp(pattern.data()))
            _path = pattern;
    }
    ~Folder() {
        // The overload with an error code keeps the destructor from throwing when something cannot
        // be removed.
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
        // directory_iterator gives names in no fixed order; sorting lets the tests compare with a
        // literal list. Subfolders are not entered, so p_files counts as one name.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string _path;
};

struct Outcome {
    // Stays -1 for a run that did not exit by itself, such as one ended by a signal.
    int exitCode = -1;
    std::string err;
};

// Runs zelcapture with the arguments, standard error kept.
Outcome RunCommand(std::vector<std::string> arguments) {
    // The log goes into a folder of its own, so it does not turn up among the names a test expects
    // in its output folder.
    Folder logs;
    const std::string errPath = logs / "err";
    arguments.insert(arguments.begin(), ZELCAPTURE_PATH);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        // Redirected in the child before the program is started, which inherits the descriptors;
        // the test's own output is untouched.
        std::freopen(errPath.c_str(), "w", stderr);
        ExecProgram(arguments);
    }
    int status = 0;
    // Waiting comes before reading the log, so the message is complete when it is read.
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
    // libpng requires that an error handler does not return. This one jumps back to the setjmp in
    // DecodePng, which frees the structures and reports failure.
    png_longjmp(png, 1);
}

// Decodes a PNG file (8 bits, grey, RGB or RGBA) or PNG bytes in memory.
bool DecodePng(std::FILE* file, Picture& picture) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 the first time and non-zero when PngFailed jumps here, so one cleanup
    // serves errors from the header as well as from the pixel data. The file stays open; the
    // caller closes it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    // No conversion is asked of libpng, so grey, RGB and RGBA files come out with 1, 3 and 4
    // channels, as they are stored.
    picture.channels = png_get_channels(png, info);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height *
                          picture.channels);
    // Row pointers into picture.pixels, so the vector must have its final size before they are
    // taken.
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
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size and channel count are set by jpeg_start_decompress, so the buffer cannot be
    // sized earlier.
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.channels = info.output_components;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height *
                          picture.channels);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the target row is worked out afresh on
        // each pass, and the loop ends after the last row.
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
    // The length is tested first because size() - 4 would wrap round for a shorter name and
    // compare would throw. Names without the .jpg ending are read as PNG.
    const bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    const bool ok = jpeg ? ReadJpeg(file, picture) : DecodePng(file, picture);
    // Neither decoder closes the file, so it is closed here whether decoding worked or not.
    std::fclose(file);
    return ok;
}

// Drops the alpha of an RGBA picture (a JPEG pyramid's tiles have none).
Picture WithoutAlpha(const Picture& picture) {
    if (picture.channels != 4)
        return picture;
    Picture rgb{picture.width, picture.height, 3, {}};
    // Steps over four bytes and copies the first three: the end pointer, at i + 3, is the alpha
    // byte and is left out. Pictures of one or three channels were returned unchanged above.
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        rgb.pixels.insert(rgb.pixels.end(), &picture.pixels[i], &picture.pixels[i + 3]);
    return rgb;
}

std::string ReadText(const std::string& path) {
    // A file that cannot be opened gives an empty string, which then fails the descriptor match or
    // the search in the page.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The descriptor's layout, read back: false when it is not the one expected form.
struct Descriptor {
    // Either png or jpg; it is also the ending of the tile files, and ReadPyramid builds their
    // names from it.
    std::string format;
    int overlap = -1, tileSize = -1, width = -1, height = -1;
};

bool ParseDescriptor(const std::string& text, Descriptor& d) {
    // The whole text has to match, with the attributes in this order, so an extra element or a
    // missing size is refused. The expression is static because compiling it is costly and it does
    // not change.
    static const std::regex form(
        "<\\?xml version=\"1\\.0\" encoding=\"UTF-8\"\\?>\\s*"
        "<Image xmlns=\"http://schemas\\.microsoft\\.com/deepzoom/2008\" Format=\"(png|jpg)\" "
        "Overlap=\"([0-9]+)\" TileSize=\"([0-9]+)\">\\s*"
        "<Size Width=\"([0-9]+)\" Height=\"([0-9]+)\"/>\\s*</Image>\\s*");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return false;
    // The groups are numbered as they stand in the text: format, overlap, tile size, width,
    // height. d is written after the match has succeeded, so a refused text leaves it as it was.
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
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the levels.
    EXPECT_TRUE(ParseDescriptor(ReadText(descriptorPath), descriptor)) << ReadText(descriptorPath);
    const PixelSize size{descriptor.width, descriptor.height};
    const std::string files = DeepZoomFilesPath(descriptorPath);
    // Both sets hold paths relative to the tile folder, such as 0/0_0.png for the one-pixel level,
    // so a single comparison finds missing files as well as extra ones.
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
            // Builds the same level/column_row name as above; a file that cannot be read makes the
            // callback return false.
            return ReadPicture(files + "/" + std::to_string(level) + "/" + std::to_string(column) +
                                   "_" + std::to_string(row) + "." + descriptor.format,
                               tile);
        },
        descriptor.format == "jpg");
}

TEST(DeepZoomCommand, PyramidLevelsAreTheCapturedPicture) {
    // In the JPEG case 255 is the widest gap two bytes can have, so no single byte can fail the
    // full level there; the averages do the checking. The PNG cases allow no difference.
    const struct {
        std::vector<std::string> options; // of both runs
        std::vector<std::string> tiles;   // of the pyramid's
        int channels;
        const char* format;
        int tileSize;
        int fullLevelLargest; // JPEG's loss
        double lowerMean;
    } cases[] = {
        {{}, {}, 4, "png", 254, 0, 0.0},
        {{"--format", "grey"}, {"--tile-size", "510"}, 1, "png", 510, 0, 0.0},
        {{"--direct", "--format", "rgb"}, {}, 3, "png", 254, 0, 0.0},
        {{"--viewer", "1400x1200"}, {}, 4, "png", 254, 0, 0.0}, // drawn in one piece
        {{}, {"--tile-format", "jpeg", "--jpeg-quality", "95"}, 3, "jpg", 254, 255, 5.0},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& option : c.options)
            name += option + " ";
        for (const std::string& option : c.tiles)
            name += option + " ";
        SCOPED_TRACE(name);
        Folder dir;
        std::vector<std::string> common = {"--viewer", "400x267", "--size", "1300x1100"};
        // The options follow the common ones, so the fourth case gives --viewer a second time,
        // after 400x267.
        common.insert(common.end(), c.options.begin(), c.options.end());
        std::vector<std::string> png = common, dzi = common;
        png.insert(png.end(), {"-o", dir / "p.png"});
        // The tile options go to the pyramid's run alone, since the command refuses them for a
        // .png output, as the refusal test shows.
        dzi.insert(dzi.end(), c.tiles.begin(), c.tiles.end());
        dzi.insert(dzi.end(), {"-o", dir / "p.dzi"});
        const Outcome pngRun = RunCommand(png);
        ASSERT_EQ(pngRun.exitCode, 0) << pngRun.err;
        const Outcome dziRun = RunCommand(dzi);
        ASSERT_EQ(dziRun.exitCode, 0) << dziRun.err;
        // The exact list also shows that neither run leaves a temporary file behind.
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
            // levels.back() is the full-size level. JPEG tiles carry no alpha, so it is dropped
            // from the PNG's picture before comparing.
            const Difference full = Compare(levels.back(), WithoutAlpha(picture));
            EXPECT_LE(full.mean, 2.0) << "JPEG's loss at quality 95";
            ExpectPyramidOf(WithoutAlpha(picture), levels, c.fullLevelLargest, c.lowerMean);
        } else {
            ExpectPyramidOf(picture, levels);
        }
        const std::string page = ReadText(dir / "p.html");
        // The page carries the pyramid's name, taken from p.dzi, and its full size in its script.
        EXPECT_NE(page.find("\"name\": \"p\", \"width\": 1300, \"height\": 1100"),
                  std::string::npos);
    }
}

TEST(DeepZoomCommand, RefusalsAndFailuresLeaveNothing) {
    // These cases are refused for their arguments, with exit code 2. The two further down have
    // valid arguments but a place that cannot take the output, and give 5.
    const struct {
        std::vector<std::string> arguments; // after --viewer 200x134 --size 600x400
        const char* output;                 // in the test's folder
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--tile-format", "gif"}, "p.dzi", 2, "--tile-format: expected png or jpeg, got \"gif\""},
        {{"--tile-size", "256"}, "p.dzi", 2, "--tile-size: expected 254 or 510"},
        {{"--jpeg-quality", "0"},
         "p.dzi",
         2,
         "--jpeg-quality: expected a whole number from 1 to 100"},
        {{"--image-list"}, "p.dzi", 2, "cannot be combined with a .dzi pyramid"},
        {{"--tile-size", "510"}, "p.png", 2, "write -o OUT.dzi, or leave them out"},
        {{"--layout", "side-by-side"}, "p.dzi", 2, "a .dzi pyramid cannot be made from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Folder dir;
        std::vector<std::string> arguments = {"--viewer", "200x134", "--size", "600x400"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"-o", dir / c.output});
        const Outcome outcome = RunCommand(arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // One newline means one line of message, so a refusal does not bring a usage text with it.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        // The streamed text is evaluated just when the check fails, so the index is not used on an
        // empty list.
        EXPECT_TRUE(dir.Names().empty()) << dir.Names()[0];
    }
    // Places that cannot take the pyramid.
    Folder dir;
    {
        // The stream is a temporary and is closed at the end of the statement, so the file is on
        // disk before the command runs. It takes the name that file.dzi needs for its tile folder.
        std::ofstream(dir / "file_files") << "not a folder";
        const Outcome outcome =
            RunCommand({"--viewer", "200x134", "--size", "600x400", "-o", dir / "file.dzi"});
        EXPECT_EQ(outcome.exitCode, 5) << outcome.err;
        // The slash binds tighter than the plus, so the message is appended to the full path.
        EXPECT_NE(outcome.err.find(dir / "file_files" + ": it is not a folder"), std::string::npos)
            << outcome.err;
    }
    const Outcome missing =
        RunCommand({"--viewer", "200x134", "--size", "600x400", "-o", dir / "missing/p.dzi"});
    EXPECT_EQ(missing.exitCode, 5) << missing.err;
    // After both failures the planted file is still there and nothing has joined it; the folder
    // named missing was not created.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"file_files"});
}

TEST(DeepZoomCommand, AnOldPyramidIsReplacedWhole) {
    Folder dir;
    // A 300x200 picture needs 9 halvings to reach one pixel, so its levels run from 0 to 9. Level
    // 20 can come from nothing but the old pyramid, and a plain merge of the folders would leave
    // it behind.
    fs::create_directories(dir / "p_files/20");
    std::ofstream(dir / "p_files/20/0_0.png") << "old";
    std::ofstream(dir / "p_files/stale.txt") << "old";
    const Outcome outcome =
        RunCommand({"--viewer", "200x134", "--size", "300x200", "-o", dir / "p.dzi"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_FALSE(fs::exists(dir / "p_files/20"));
    EXPECT_FALSE(fs::exists(dir / "p_files/stale.txt"));
    // Level 9 is the full size, and 300x200 does have a tile in its first column and row.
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
            // Writing past RLIMIT_FSIZE raises SIGXFSZ, which would kill the process. With the
            // signal ignored the write fails with an error instead, as on a full disk. Both the
            // limit and the ignored signal carry over to the program that is started.
            signal(SIGXFSZ, SIG_IGN);
            std::freopen("/dev/null", "w", stderr);
            ExecProgram(
                {ZELCAPTURE_PATH, "--viewer", "200x134", "--size", "900x600", "-o", dir / "p.dzi"});
        }
        int status = 0;
        waitpid(child, &status, 0);
        // The command must notice the failed write and exit by itself with 5; being ended by a
        // signal would not pass.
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
            // The small off-screen limit with a large picture keeps the run busy long enough to be
            // interrupted. Progress is asked for explicitly because standard error is a pipe here.
            ExecProgram({ZELCAPTURE_PATH, "--viewer", "200x134", "--max-pbuffer", "64x64",
                         "--progress=always", "--size", "3000x2010", "-o", dir / "p.dzi"});
        }
        // The parent has to close its own writing end, or read would not see the end of the stream
        // if the child stopped early, and the loop below would wait for ever.
        close(errPipe[1]);
        // The first progress line after the start: tiles are being drawn and written.
        std::string lines;
        char ch = 0;
        // Reads byte by byte until two percent signs are in lines; the byte read after the second
        // one is dropped. If the child ends first, read returns 0 and the loop stops as well.
        while (read(errPipe[0], &ch, 1) == 1 && std::count(lines.begin(), lines.end(), '%') < 2)
            lines += ch;
        kill(child, SIGINT);
        int status = 0;
        waitpid(child, &status, 0);
        close(errPipe[0]);
        // The child has to end by the signal itself. Cleaning up and then exiting with a code
        // would fail this check, even with the folder empty.
        EXPECT_TRUE(WIFSIGNALED(status)) << lines;
        EXPECT_TRUE(dir.Names().empty()) << dir.Names()[0];
    }
}

// The screenshot's part at (left, top) of the size of expected, in expected's channels (without
// the screenshot's alpha).
Picture Cut(const Picture& shot, int left, int top, int width, int height, int channels) {
    // The caller keeps the rectangle inside shot and asks for no more channels than shot has. With
    // channels 3 an RGBA picture loses its alpha here.
    Picture part{width, height, channels, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k)
                part.pixels.push_back(shot.At(left + x, top + y)[k]);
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
            // The range takes in source pixels that are partly covered, at full weight. At scale
            // 0.256 with left 0, screen column 1 spans 3.9 to 7.8 in the picture, so columns 3 to
            // 7 are averaged.
            const int x0 = std::max(0, static_cast<int>((x - left) / scale));
            const int x1 = std::min(rgb.width, static_cast<int>(std::ceil((x + 1 - left) / scale)));
            const int y0 = std::max(0, static_cast<int>((y - top) / scale));
            const int y1 = std::min(rgb.height, static_cast<int>(std::ceil((y + 1 - top) / scale)));
            for (int k = 0; k < 3; ++k) {
                double sum = 0.0;
                for (int v = y0; v < y1; ++v)
                    for (int u = x0; u < x1; ++u)
                        sum += rgb.At(u, v)[k];
                // Beside the picture a clamped range is empty and the sum stays 0; the floor of 1
                // avoids dividing by zero, so such a pixel comes out black.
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
    // The page's title is the signal that it has finished drawing; a screenshot taken earlier
    // could catch it without its tiles.
    ASSERT_TRUE(browser.WaitForTitle("ready", 30.0, error)) << error;
    ASSERT_TRUE(browser.Screenshot(png, error)) << error;
    // Presents the screenshot's bytes as a file, so DecodePng serves files and memory alike. The
    // string must stay alive until the stream is closed.
    std::FILE* file = fmemopen(png.data(), png.size(), "rb");
    ASSERT_NE(file, nullptr);
    // The result is kept and the stream closed before the assertion, which returns from the
    // function when it fails.
    const bool decoded = DecodePng(file, shot);
    std::fclose(file);
    ASSERT_TRUE(decoded);
}

// The share of bytes of two pictures of one size that differ by more than step.
double ShareBeyond(const Picture& a, const Picture& b, int step) {
    std::size_t beyond = 0;
    // The bytes are widened to int before the subtraction, so a negative difference is kept and
    // abs gives the true distance.
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        beyond += std::abs(a.pixels[i] - b.pixels[i]) > step ? 1 : 0;
    return a.pixels.empty() ? 0.0
                            : static_cast<double>(beyond) / static_cast<double>(a.pixels.size());
}

// The browser tests: skipped, saying why, where Chromium is not installed, unless
// ZEL_REQUIRE_CHROMIUM asks for it (as CI does).
class DeepZoomViewer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HeadlessBrowser::Program().empty())
            return;
        // Being set is enough, whatever the value: a missing browser then fails the test instead
        // of skipping it.
        if (std::getenv("ZEL_REQUIRE_CHROMIUM"))
            FAIL() << "chromium is not installed, and ZEL_REQUIRE_CHROMIUM asks for it";
        GTEST_SKIP() << "chromium is not installed: the viewer page is not checked "
                        "(scripts/packages.txt lists it)";
    }
};

// Where the browser shows the pyramid: every level one to one (a part of it as large as the
// window, from its middle) against the picture's halvings, and the whole picture scaled into
// the window against the picture scaled here.
TEST_F(DeepZoomViewer, PageShowsThePictureAtEveryLevel) {
    Folder dir;
    const std::vector<std::string> common = {"--viewer", "400x267", "--size", "2500x1537"};
    for (const char* output : {"p.png", "p.dzi"}) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"-o", dir / output});
        const Outcome outcome = RunCommand(arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    }
    Picture picture;
    ASSERT_TRUE(ReadPicture(dir / "p.png", picture));
    std::vector<Picture> levels = {picture};
    // Halvings go in at the front until one pixel is left, so the index in levels equals the
    // pyramid's level number. 2500x1537 takes 12 halvings, which gives levels 0 to 12.
    while (levels.front().width > 1 || levels.front().height > 1)
        levels.insert(levels.begin(), Halve(levels.front()));

    const int width = 640, height = 480;
    HeadlessBrowser browser;
    std::string error;
    ASSERT_TRUE(browser.Start(width, height, error)) << error;
    for (std::size_t level = 0; level < levels.size(); ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Picture& expected = levels[level];
        // The level's extent in screen pixels (the browser draws each tile pixel for pixel and
        // cuts the level's last pixel at the picture's edge), and the whole ones in the window.
        const double step = std::ldexp(1.0, static_cast<int>(levels.size() - 1 - level));
        // The extent can be a fraction smaller than the level. At level 8 step is 16: 2500 / 16 =
        // 156.25, while the level, rounded up, is 157 pixels wide.
        const double extentX = picture.width / step, extentY = picture.height / step;
        // A level larger than the window is shown from its middle: level 11 is 1250 wide, so x is
        // (1250 - 640) / 2 = 305. A smaller one starts at 0.
        const int x = std::max(0, (expected.width - width) / 2);
        const int y = std::max(0, (expected.height - height) / 2);
        // Cutting the extent to a whole number leaves out the partly covered last pixel: 156
        // columns at level 8. At level 0 the extent is 0.61, so w is 0 and the compared parts are
        // empty.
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
        const Picture part = Cut(WithoutAlpha(expected), x, y, w, h, 3);
        const Difference d = Compare(shown, part);
        EXPECT_LE(d.mean, 1.0) << "largest " << d.largest;
        // The mean alone could hide a thin fault such as a seam between tiles, so the share of
        // bytes that are off by more than 8 is limited too.
        EXPECT_LE(ShareBeyond(shown, part, 8), 0.01);
        // Beyond a small level, the page's background.
        if (extentX < width - 1) {
            // An extent below 639 leaves the window's last column clear of the level. Just the
            // first channel of the top right pixel is looked at.
            EXPECT_EQ(shot.At(width - 1, 0)[0], 0x20);
        }
    }
    // The whole picture, fitted into the window and centred.
    Picture shot;
    Shoot(browser, dir / "p.html", "home=1", shot);
    // The tighter side decides: 640 / 2500 = 0.256 against 480 / 1537 = 0.312. The picture is then
    // about 393 rows high, and top is about 43.3.
    const double scale = std::min(double(width) / picture.width, double(height) / picture.height);
    const double left = (width - picture.width * scale) / 2;
    const double top = (height - picture.height * scale) / 2;
    // Two more pixels are left off at each side, because the picture's edge can fall inside a
    // screen pixel and mix with the background. Here x0 is 2 and y0 is 46, which leaves 636x388 to
    // compare.
    const int x0 = static_cast<int>(std::ceil(left)) + 2, y0 = static_cast<int>(std::ceil(top)) + 2;
    const int w = width - 2 * x0, h = height - 2 * y0;
    const Picture shown = Cut(shot, x0, y0, w, h, 3);
    const Picture scaled = Cut(Scaled(picture, scale, left, top, width, height), x0, y0, w, h, 3);
    const Difference d = Compare(shown, scaled);
    // Looser than the one-to-one levels, since the browser's own scaling need not equal a plain
    // average.
    EXPECT_LE(d.mean, 2.0) << "largest " << d.largest;
}

// The part of a level [x, x + width) x [y, y + height) read from the pyramid's tile files.
bool ReadLevelPart(const std::string& files, const Descriptor& d, int level, int x, int y,
                   int width, int height, Picture& part) {
    const PixelSize s = PyramidLevelSize({d.width, d.height}, level);
    // The channel count is not known until a tile has been read; the first one sets it and sizes
    // the buffer below.
    part = Picture{width, height, 0, {}};
    // Visits the tiles whose grid cells meet the part, which must be at least one pixel in each
    // direction. With tiles of 254, x 305 and width 640, the columns run from 305 / 254 = 1 to 944
    // / 254 = 3.
    for (int row = y / d.tileSize; row <= (y + height - 1) / d.tileSize; ++row) {
        for (int column = x / d.tileSize; column <= (x + width - 1) / d.tileSize; ++column) {
            Picture tile;
            if (!ReadPicture(files + "/" + std::to_string(level) + "/" + std::to_string(column) +
                                 "_" + std::to_string(row) + "." + d.format,
                             tile))
                return false;
            if (part.pixels.empty()) {
                part.channels = tile.channels;
                part.pixels.resize(static_cast<std::size_t>(width) * height * tile.channels);
            }
            // The spans include the overlap, so a tile's first pixel is at xs.begin and not at
            // column * tileSize; reading from the latter would shift the tile by the overlap.
            const PixelSpan xs = PyramidTileSpan(column, s.width, d.tileSize, d.overlap);
            const PixelSpan ys = PyramidTileSpan(row, s.height, d.tileSize, d.overlap);
            // Clipped to the tile as well as to the part. Pixels in an overlap are written by both
            // neighbours, and the later tile's value stays.
            for (int v = std::max(y, ys.begin); v < std::min(y + height, ys.end); ++v)
                for (int u = std::max(x, xs.begin); u < std::min(x + width, xs.end); ++u)
                    std::copy(tile.At(u - xs.begin, v - ys.begin),
                              tile.At(u - xs.begin, v - ys.begin) + tile.channels,
                              part.At(u - x, v - y));
        }
    }
    return true;
}

// The poster of the size the command is made for (40000 x 40000, smaller in a sanitizer's
// build) in the browser at every level: each screenshot against the pyramid's own tiles there,
// and that part of each level against the halving of the level above's part.
TEST_F(DeepZoomViewer, PosterShowsAtEveryLevel) {
    Folder dir;
    const std::string side = std::to_string(ZEL_POSTER_SIDE);
    // No PNG is made to compare with: at 40000 x 40000 the decoded RGBA picture would take 6.4 GB.
    // The pyramid is checked against its own tiles, a window at a time.
    const Outcome outcome = RunCommand({"--size", side + "x" + side, "-o", dir / "poster.dzi"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    Descriptor d;
    ASSERT_TRUE(ParseDescriptor(ReadText(dir / "poster.dzi"), d));
    const PixelSize size{d.width, d.height};
    const int levels = PyramidLevelCount(size);
    const int width = 640, height = 480;
    HeadlessBrowser browser;
    std::string error;
    ASSERT_TRUE(browser.Start(width, height, error)) << error;
    for (int level = 0; level < levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const PixelSize s = PyramidLevelSize(size, level);
        const double step = std::ldexp(1.0, levels - 1 - level);
        const int x = std::max(0, (s.width - width) / 2);
        const int y = std::max(0, (s.height - height) / 2);
        const int w = std::min(width, static_cast<int>(size.width / step) - x);
        const int h = std::min(height, static_cast<int>(size.height / step) - y);
        // At 40000 level 0 has an extent of 40000 / 65536 = 0.61 pixel, so w is 0. ReadLevelPart
        // needs at least one pixel, so such a level is passed over.
        if (w < 1 || h < 1)
            continue; // less than one whole pixel on the screen
        Picture shot, part;
        Shoot(browser, dir / "poster.html",
              "level=" + std::to_string(level) + "&x=" + std::to_string(x) +
                  "&y=" + std::to_string(y),
              shot);
        ASSERT_TRUE(
            ReadLevelPart(DeepZoomFilesPath(dir / "poster.dzi"), d, level, x, y, w, h, part));
        const Picture shown = Cut(shot, 0, 0, w, h, 3);
        const Difference d1 = Compare(shown, Cut(WithoutAlpha(part), 0, 0, w, h, 3));
        EXPECT_LE(d1.mean, 1.0) << "largest " << d1.largest;
        // The top level is the picture itself and has no larger level to be halved from.
        if (level + 1 == levels)
            continue;
        const PixelSize above = PyramidLevelSize(size, level + 1);
        Picture upper;
        // Doubling x and y gives an even start, so the halving pairs the same pixels as it does
        // over the whole level. The size is cut at the level's edge, where an odd width or height
        // leaves a last pixel without a partner.
        ASSERT_TRUE(ReadLevelPart(DeepZoomFilesPath(dir / "poster.dzi"), d, level + 1, 2 * x, 2 * y,
                                  std::min(2 * w, above.width - 2 * x),
                                  std::min(2 * h, above.height - 2 * y), upper));
        const Difference d2 = Compare(Cut(Halve(upper), 0, 0, w, h, part.channels), part);
        // A difference of one allows for rounding. Together with the screenshots this ties each
        // level with a part on the screen to the one above it, up to the full size.
        EXPECT_LE(d2.largest, 1) << "against the halving of the level above";
    }
}

#endif
} // namespace

// The zelcapture command: its argument parsing and size arithmetic called directly, its output
// files, and the built command run end to end (tiled captures against one direct drawing,
// every bad-input case with its message and exit code, nothing left behind after a failure).
#include "ImageWriter.h"
#include "MessageText.h"
#include "ModelFit.h"
#include "Options.h"
#include "OutputFile.h"
#include "ProgressBar.h"
#include "StagingDirectory.h"
#include "support/ExecProgram.h"
#include "support/HostRef.h"
#include "support/ImageCompare.h"
#include "support/PlantedLink.h"
#include "support/TempDir.h"

#include "dialog/ZelMMediaCaptureSizeDialog.h"
#include "host/ZelDlgCombo.h"
#include "host/ZelDlgEditor.h"
#include "host/ZelPixelImage.h"
#include "host/ZelString.h"
#include "refhost/DialogDriver.h"
#include "refhost/RefAtomicFile.h"
#include "refhost/RendererOutlineFont.h"
#include "support/PixelBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <png.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

using namespace ZelCapture;

namespace {

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        while (dirent* entry = readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SortedFiles(const TempDir& folder) {
    return NamesIn(folder.Path());
}

// Splits on whitespace only, with no quoting, so a command line written for this helper cannot
// hold an argument that contains a space, such as the "600 x 400" size case, which goes straight
// to ParseSize. An empty line gives an empty vector.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

ZelPixelImage* MakeImage(int width, int height, ZelPixelImageFormat format) {
    ZelPixelImage* image = new ZelPixelImage(width, height, format);
    unsigned char* pixels = image->GetPixelsToModify();
    const int bpp = PixelBytes(format);
    for (int i = 0; i < width * height * bpp; ++i)
        pixels[i] = static_cast<unsigned char>(i * 37 + 11);
    return image;
}

// Reads a PNG written by WritePng back into rows top first, and when asked its resolution in
// pixels per metre (pHYs; 0 without the chunk).
bool ReadPng(const std::string& path, int& width, int& height, int& colorType,
             std::vector<std::vector<unsigned char>>& rows, png_uint_32* perMetre = nullptr) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // The null handlers leave libpng with its default error handling, which prints the message and
    // jumps back to the setjmp point below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by longjmp, so a failure in any later read call returns here a
    // second time with a nonzero value. The read structures and the file are released on this path
    // because the normal clean-up at the end is then skipped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    colorType = png_get_color_type(png, info);
    int unit = -1;
    // The pointer must lead to two values, horizontal then vertical. Both are set to zero when the
    // chunk is absent and also when its unit is not the metre, since such a pHYs gives only an
    // aspect ratio and no resolution.
    if (perMetre && (!png_get_pHYs(png, info, &perMetre[0], &perMetre[1], &unit) ||
                     unit != PNG_RESOLUTION_METER))
        perMetre[0] = perMetre[1] = 0;
    // The row length comes from the file and no libpng transformation is requested, so the rows
    // hold the samples as stored. A picture written with the wrong channel count therefore shows
    // up as a different colour type or row length.
    rows.assign(static_cast<std::size_t>(height),
                std::vector<unsigned char>(png_get_rowbytes(png, info)));
    for (auto& row : rows)
        png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// biXPelsPerMeter and biYPelsPerMeter of a BMP, read from the file's bytes.
bool ReadBmpPixelsPerMetre(const std::string& path, std::uint32_t& x, std::uint32_t& y) {
    std::ifstream in(path, std::ios::binary);
    // 46 bytes are just enough: the second value starts at offset 42 and takes four bytes, 42 to
    // 45. A shorter file makes the read fail, and x and y are then left as the caller set them.
    unsigned char header[46] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'B')
        return false;
    // BMP numbers are little-endian. Putting them together byte by byte gives the same result on
    // any machine and avoids reading a 32-bit value at an unaligned address.
    auto read32 = [&](int at) {
        return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 |
               std::uint32_t(header[at + 2]) << 16 | std::uint32_t(header[at + 3]) << 24;
    };
    x = read32(38);
    y = read32(42);
    return true;
}

// Pixels per metre of a resolution per inch, rounded.
std::uint32_t PerMetre(double dpi) {
    // Adding 0.5 before the cut to an integer rounds to nearest for positive values. 300 per inch
    // is 11811.02 per metre and gives 11811; 150.5 gives 5925.2 and so 5925.
    return static_cast<std::uint32_t>(dpi / 0.0254 + 0.5);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Argument parsing and arithmetic

TEST(ZelCaptureOptions, SizesParseOrSayWhy) {
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } cases[] = {
        {"600x400", true, 600, 400},
        {"1X1", true, 1, 1},
        {"16000*10667", false, 0, 0},
        {"2147483647x1", true, 2147483647, 1},
        {"600", false, 0, 0},
        {"600x", false, 0, 0},
        {"x400", false, 0, 0},
        {"600x400x3", false, 0, 0},
        {"6e2x400", false, 0, 0},
        {"600 x 400", false, 0, 0},
        {"0x400", false, 0, 0},
        {"600x0", false, 0, 0},
        {"-600x400", false, 0, 0},
        {"2147483648x1", false, 0, 0},
        {"", false, 0, 0},
        {"axb", false, 0, 0},
    };
    for (const auto& c : cases) {
        PixelSize size;
        std::string error;
        EXPECT_EQ(ParseSize(c.text, size, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(size.width, c.width) << c.text;
            EXPECT_EQ(size.height, c.height) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

// A viewport is xmin, ymin, xmax, ymax, in that order, and a colour is three components from 0 to
// 1. The accepted example of each is checked at its first and last value, which would expose a
// shifted or reversed order.
TEST(ZelCaptureOptions, ViewportsAndColours) {
    Viewport v;
    std::string error;
    EXPECT_TRUE(ParseViewport("10,20,300,200", v, error));
    EXPECT_EQ(v.xmin, 10);
    EXPECT_EQ(v.ymax, 200);
    // The refused viewports are three numbers instead of four, xmax below xmin (5 after 10), ymax
    // equal to ymin (an empty height), a negative corner, and letters.
    for (const char* bad : {"10,20,300", "10,20,5,200", "10,20,300,20", "-1,0,10,10", "a,b,c,d"})
        EXPECT_FALSE(ParseViewport(bad, v, error)) << bad;

    float color[3] = {0, 0, 0};
    EXPECT_TRUE(ParseColor("0.5,0.25,1", color, error));
    EXPECT_FLOAT_EQ(color[0], 0.5f);
    EXPECT_FLOAT_EQ(color[2], 1.0f);
    // The "nan" entry matters because comparisons with NaN are false: a range check written as
    // "below 0 or above 1" would let it through. The first entry refuses colours given on the 0 to
    // 255 scale.
    for (const char* bad : {"255,255,255", "0.5,0.5", "0.5,x,1", "-0.1,0,0", "nan,0,0"})
        EXPECT_FALSE(ParseColor(bad, color, error)) << bad;
}

TEST(ZelCaptureOptions, DefaultsAndFullCommandLine) {
    ParseResult plain = ParseArguments(Words("--size 600x400 -o out.png"));
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_TRUE(plain.options.modelFile.empty());
    EXPECT_EQ(plain.options.layout, Layout::Single);
    EXPECT_EQ(plain.options.viewer.width, 1000);
    EXPECT_EQ(plain.options.viewer.height, 667);
    EXPECT_EQ(plain.options.mode, 0);
    EXPECT_EQ(plain.options.format, PixelFormat::Rgba);
    EXPECT_EQ(plain.options.outputKind, OutputKind::Png);
    EXPECT_EQ(plain.options.antialias, 4);

    ParseResult full = ParseArguments(
        Words("model.obj --layout grid2x2 --viewer 200x134 --size=600x402 --first-viewport "
              "0,0,100,67 --mode 2 --format grey --background 0,0.5,1 --threads 3 --max-pbuffer "
              "128x128 --progress=always --stats --antialias 1 -o OUT.BMP"));
    ASSERT_TRUE(full.ok) << full.error;
    const Options& o = full.options;
    EXPECT_EQ(o.modelFile, "model.obj");
    EXPECT_EQ(o.layout, Layout::Grid2x2);
    EXPECT_EQ(o.size.width, 600);
    EXPECT_TRUE(o.firstViewportGiven);
    EXPECT_EQ(o.mode, 2);
    EXPECT_EQ(o.format, PixelFormat::Grey);
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.maxPBuffer.width, 128);
    EXPECT_EQ(o.progress, ProgressMode::Always);
    EXPECT_EQ(o.outputKind, OutputKind::Bmp);
    EXPECT_EQ(o.antialias, 1);
    EXPECT_EQ(LibraryImageFormat(o.format), 0);

    ParseResult tiles = ParseArguments(Words("--size 600x400 --tiles-to /tmp/t"));
    ASSERT_TRUE(tiles.ok) << tiles.error;
    EXPECT_TRUE(tiles.options.imageList);
}

// --threads takes an optional count: bare, or followed by anything but a number, it means the
// machine's cores, as does leaving it out; a count of 1 keeps everything on one thread.
TEST(ZelCaptureOptions, ThreadCountIsOptional) {
    const struct {
        const char* line;
        int threads;
        const char* modelFile;
    } cases[] = {
        {"--size 60x40 -o o.png", 0, ""},
        {"--size 60x40 --threads -o o.png", 0, ""},
        {"--size 60x40 -o o.png --threads", 0, ""},
        {"--size 60x40 --threads 1 -o o.png", 1, ""},
        {"--size 60x40 --threads=12 -o o.png", 12, ""},
        {"--size 60x40 --threads model.stl -o o.png", 0, "model.stl"},
    };
    for (const auto& c : cases) {
        ParseResult result = ParseArguments(Words(c.line));
        ASSERT_TRUE(result.ok) << c.line << ": " << result.error;
        EXPECT_EQ(result.options.threads, c.threads) << c.line;
        EXPECT_EQ(result.options.modelFile, c.modelFile) << c.line;
        EXPECT_EQ(WorkerCount(result.options),
                  c.threads > 0 ? c.threads : int(std::thread::hardware_concurrency()))
            << c.line;
    }
}

TEST(ZelCaptureOptions, CommandLineErrorsNameTheProblem) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"-o out.png", "missing --size"},
        {"--size 600x400", "missing -o"},
        {"--size 600x400 -o out.jpg", "must end in .png, .bmp, .tif or .dzi"},
        {"--size 600x400 -o .png", "must end in .png, .bmp, .tif or .dzi"},
        {"--size 600by400 -o out.png", "--size: expected WIDTHxHEIGHT"},
        {"--size 0x400 -o out.png", "--size: width and height must be at least 1"},
        {"--size -6x400 -o out.png", "at least 1"},
        {"--viewer 0x0 --size 600x400 -o out.png", "--viewer:"},
        {"--size 600x400 --layout diagonal -o out.png", "--layout: unknown layout"},
        {"--size 600x400 --mode 3 -o out.png", "--mode: expected 0, 1 or 2"},
        {"--size 600x400 --format cmyk -o out.png", "--format: expected rgba, rgb or grey"},
        {"--size 600x400 --background 2,2,2 -o out.png", "--background: components go from 0"},
        {"--size 600x400 --bogus -o out.png", "unknown option \"--bogus\""},
        {"--size 600x400 -o", "-o needs a value"},
        {"a.obj b.obj --size 600x400 -o out.png", "more than one model file"},
        {"--size 600x400 --direct --image-list -o out.png", "--direct draws one picture"},
        {"--size 600x400 --tiles-to d -o out.png", "leave out -o"},
        {"--viewer 200x100 --size 600x400 --first-viewport 0,0,300,50 -o o.png",
         "must lie inside the viewer"},
        {"--print-size 84.1x118.9cm -o o.png", "--print-size needs the resolution"},
        {"--size 600x400 --print-size 10x10cm --dpi 300 -o o.png", "both give the size"},
        {"--print-size 10x10mm --dpi 300 -o o.png", "--print-size: expected WIDTHxHEIGHT with cm"},
        {"--print-size 10x-1cm --dpi 300 -o o.png", "--print-size: expected two positive"},
        {"--print-size 0.001x10cm --dpi 300 -o o.png", "less than one pixel"},
        {"--size 600x400 --dpi 0 -o o.png", "--dpi: expected pixels per inch"},
        {"--size 600x400 --dpi 300dpi -o o.png", "--dpi: expected pixels per inch"},
        {"--size 600x400 --stream --image-list -o o.png", "--stream assembles one picture"},
        {"--size 600x400 --stream --direct -o o.png", "--stream assembles one picture"},
        {"--size 600x400 --memory 0 -o o.png", "--memory: expected a positive number of bytes"},
        {"--size 600x400 --memory 2Q -o o.png", "--memory: expected a positive number"},
        {"--size 600x400 --memory 99999999999T -o o.png", "--memory: expected a positive"},
        {"--size 600x400 --antialias 0 -o o.png", "--antialias: expected samples per pixel"},
        {"--size 600x400 --antialias 17 -o o.png", "from 1 (off) to 16"},
        {"--size 600x400 --antialias 4x -o o.png", "--antialias: expected samples per pixel"},
        {"--size 600x400 --threads 0 -o o.png", "--threads: expected a number of threads from 1"},
        {"--size 600x400 --tiff-compression lzw -o o.tif",
         "--tiff-compression: expected none, deflate or zstd"},
        {"--size 600x400 --tiff-compression zstd -o o.png",
         "--tiff-compression is how a TIFF's strips are stored: write -o OUT.tif"},
        {"--size 600x400 --tiff-compression none -o o.bmp", "--tiff-compression is how a TIFF"},
        {"--size 600x400 --tiff-compression deflate -o o.dzi", "--tiff-compression is how a TIFF"},
        {"--size 600x400 --tiff-compression deflate --tiles-to d", "write -o OUT.tif"},
        {"--size 600x400 --tile-size 510 --tiles-to d", "--tile-format, --tile-size and"},
        {"--size 600x400 --threads=4x -o o.png", "--threads: expected a number of threads"},
        {"--size 600x400 --threads=1025 -o o.png", "from 1 to 1024"},
        {"--size 600x400 --threads= -o o.png", "--threads: expected a number of threads"},
    };
    for (const auto& c : cases) {
        ParseResult result = ParseArguments(Words(c.line));
        EXPECT_FALSE(result.ok) << c.line;
        EXPECT_NE(result.error.find(c.message), std::string::npos)
            << c.line << " gave: " << result.error;
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << c.line;
    }
}

// A print size gives the pixels that the capture size dialog gives for the same width and
// height entries at the same resolution, in centimetres and in inches.
TEST(ZelCaptureOptions, PrintSizeGivesTheDialogsPixels) {
    // Both units are covered, along with an upper-case "CM" and the long form "inch". Width and
    // height are repeated as text because they are typed into the dialog's fields the way a user
    // enters them.
    const struct {
        const char* printSize;
        const char* dpi;
        const char* width;
        const char* height;
        int lengthUnitLine; // 0 cm, 1 inch
    } cases[] = {{"84.1x118.9cm", "300", "84.1", "118.9", 0},
                 {"21x29.7CM", "150", "21", "29.7", 0},
                 {"4x3in", "300", "4", "3", 1},
                 {"33.1x46.8inch", "96", "33.1", "46.8", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printSize);
        ParseResult parsed = ParseArguments(
            Words(std::string("--print-size ") + c.printSize + " --dpi " + c.dpi + " -o o.png"));
        ASSERT_TRUE(parsed.ok) << parsed.error;
        // Exact float equality is intended: the parser and this test convert the same text, so no
        // rounding difference is expected.
        EXPECT_EQ(parsed.options.dpi, std::stof(c.dpi));

        // The dialog, opened small at the same resolution with room for the size, gets the
        // width and then the height typed in.
        int x = 0, y = 0;
        float dpi = 0.0f;
        auto* dialog = new ZelMMediaCaptureSizeDialog(nullptr, 100, 100, std::stof(c.dpi), &x, &y,
                                                      &dpi, 30000, nullptr);
        // Finds one of the dialog's number fields by its control name. It captures the dialog
        // pointer by reference, so it may be called only while the dialog exists.
        auto editor = [&](const char* name) {
            return RefDialog::FindControl<ZelDlgEditor>(dialog, name);
        };
        // The unit is picked before any length is typed, so the numbers that follow are entered in
        // that unit. The asserts stop the case if a control does not take its input, since the
        // comparison would then be meaningless.
        ASSERT_TRUE(RefDialog::PickComboLine(
            RefDialog::FindControl<ZelDlgCombo>(dialog, "LengthUnit"), c.lengthUnitLine));
        ASSERT_TRUE(RefDialog::TypeIntoEditor(editor("WidthEdt"), c.width));
        // The pixel width is read right after the width entry, before the height is typed, so this
        // check does not depend on what the later entry does to the other fields.
        EXPECT_EQ(parsed.options.size.width, editor("XpixelEdt")->GetIntegerValue());
        ASSERT_TRUE(RefDialog::TypeIntoEditor(editor("HeightEdt"), c.height));
        EXPECT_EQ(parsed.options.size.height, editor("YpixelEdt")->GetIntegerValue());
        // The dialog may already have destroyed itself while it was being driven, and deleting it
        // again would free it twice. Hence the question whether it is still alive.
        if (RefDialog::IsAlive(dialog))
            delete dialog;
    }
    // The same case worked by hand, so that an error shared by the parser and the dialog would
    // still be noticed: 84.1 / 2.54 * 300 = 9933.07 and 118.9 / 2.54 * 300 = 14043.3, each rounded
    // to the nearest pixel.
    ParseResult poster = ParseArguments(Words("--print-size 84.1x118.9cm --dpi 300 -o o.png"));
    EXPECT_EQ(poster.options.size.width, 9933);
    EXPECT_EQ(poster.options.size.height, 14043);
}

// Sizes are ints, so these products must be formed in 64 bits. 100000 x 100000 x 4 is 40000000000,
// far past 32 bits, and the largest possible request, 2147483647 squared times 4, still lies just
// below 2 to the power 64.
TEST(ZelCaptureOptions, ByteCountsStayExactBeyond32Bits) {
    EXPECT_EQ(ImageBytes(100000, 100000, 4), 40000000000ull);
    EXPECT_EQ(ImageBytes(2147483647, 2147483647, 4), 18446744056529682436ull);
    EXPECT_EQ(ImageBytes(0, 100, 4), 0u);

    // The direct drawing: colour and depth buffers, the RGBA image read back, its conversion.
    EXPECT_EQ(DirectDrawingBytes({6000, 4000}, PixelFormat::Rgba), 6000ull * 4000 * 12);
    // Twelve bytes per pixel are 4 of colour, 4 of depth and 4 of the RGBA image read back. Grey
    // needs one more for the converted picture, 13. With 4 samples, 4 x 8 = 32 bytes for the
    // samples plus 4 to resolve into and 4 read back make 40.
    EXPECT_EQ(DirectDrawingBytes({6000, 4000}, PixelFormat::Grey), 6000ull * 4000 * 13);
    // With 4 samples: colour and depth of each sample, and the buffer they resolve into.
    EXPECT_EQ(DirectDrawingBytes({6000, 4000}, PixelFormat::Rgba, 4), 6000ull * 4000 * 40);

    // Units are powers of 1024. 1536 / 1024 shows one decimal, while 40000000000 bytes are 37.25
    // GiB and show none. The memory messages tested further down ("977 KiB", "1.0 MiB", "3.6 TiB")
    // follow the same form.
    EXPECT_EQ(FormatBytes(512), "512 bytes");
    EXPECT_EQ(FormatBytes(1536), "1.5 KiB");
    EXPECT_EQ(FormatBytes(40000000000ull), "37 GiB");
}

TEST(ZelCaptureOptions, MemorySettingStreamAndTiff) {
    const struct {
        const char* text;
        std::uint64_t bytes;
    } sizes[] = {{"1073741824", 1073741824ull},
                 {"1G", 1ull << 30},
                 {"1GiB", 1ull << 30},
                 {"512m", 512ull << 20},
                 {"64K", 65536},
                 {"2T", 2ull << 40},
                 {"100b", 100}};
    for (const auto& s : sizes) {
        std::uint64_t bytes = 0;
        std::string error;
        EXPECT_TRUE(ParseByteSize(s.text, bytes, error)) << s.text << ": " << error;
        EXPECT_EQ(bytes, s.bytes) << s.text;
    }
    ParseResult parsed = ParseArguments(
        Words("--size 60x40 --stream --memory 1G --tiff-compression zstd -o o.TIFF"));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(parsed.options.stream);
    EXPECT_EQ(parsed.options.tiffCompression, TiffCompression::Zstd);
    EXPECT_TRUE(parsed.options.memoryGiven);
    EXPECT_EQ(parsed.options.memory, 1ull << 30);
    EXPECT_EQ(parsed.options.outputKind, OutputKind::Tiff);
    EXPECT_EQ(OutputKindOf("a/b.tif"), OutputKind::Tiff);
    // What the disk holds beside the pixels: a BMP's padded rows and headers, a TIFF's pixels
    // and directory; a PNG's size is known only once encoded.
    EXPECT_EQ(OutputFileBytes(OutputKind::Bmp, {3, 2}, 3), 2 * 12 + 1146u);
    EXPECT_EQ(OutputFileBytes(OutputKind::Tiff, {100000, 100000}, 4),
              40000000000ull + 4096 + 16 * 100000);
    EXPECT_EQ(OutputFileBytes(OutputKind::Png, {100000, 100000}, 4), 0u);
}

TEST(ZelCaptureOptions, FormatLimitsAndTileLimit) {
    // A BMP stores its file size in 32 bits. 30000 x 30000 x 3 is 2.7 billion bytes and fits,
    // while 65536 x 16384 x 4 is exactly 2 to the power 32 and does not. A grey row of 2147483647
    // bytes pads to 2147483648, so one row fits and two do not. The PNG widths lie on both sides
    // of libpng's default limit of 1000000.
    const struct {
        OutputKind kind;
        PixelSize size;
        int bytesPerPixel;
        bool holds;
    } cases[] = {
        {OutputKind::Png, {1000000, 10}, 4, true},     {OutputKind::Png, {1000001, 10}, 4, true},
        {OutputKind::Png, {10, 2147483647}, 1, true},  {OutputKind::Bmp, {1000001, 10}, 4, true},
        {OutputKind::Tiff, {100000, 100000}, 4, true}, {OutputKind::Bmp, {30000, 30000}, 3, true},
        {OutputKind::Bmp, {65536, 16384}, 4, false},   {OutputKind::Bmp, {2147483647, 1}, 1, true},
        {OutputKind::Bmp, {2147483647, 2}, 1, false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(FormatHolds(c.kind, c.size, c.bytesPerPixel, why), c.holds)
            << c.size.width << "x" << c.size.height;
        // The reason is tied to the verdict in both directions: a refusal must say why, and an
        // accepted size must leave the text empty.
        EXPECT_EQ(why.empty(), c.holds) << why;
    }

    long long limit = 0;
    std::string error;
    EXPECT_TRUE(ParseTileLimit("250000", limit, error));
    EXPECT_EQ(limit, 250000);
    // The last value would fit in a long long and is refused all the same, so the accepted range
    // ends well below what the type can hold. Exponents are not read: "1e6" is an error, not a
    // million.
    for (const char* bad : {"0", "-5", "1e6", "", "12x", "9999999999999"})
        EXPECT_FALSE(ParseTileLimit(bad, limit, error)) << bad;
    EXPECT_EQ(ParseArguments(Words("--size 6x4 -o o.png")).options.maxTiles, 10000);
}

TEST(ZelCaptureOptions, TileNamesAndProgress) {
    // The two numbers go in front of the extension. A dot in a folder name must not be taken for
    // one: "dir.v1/out" has no extension, so the numbers simply go at its end.
    EXPECT_EQ(TileOutputName("out.png", 2, 3), "out-2-3.png");
    EXPECT_EQ(TileOutputName("dir.v1/out", 1, 1), "dir.v1/out-1-1");
    EXPECT_EQ(TileOutputName("a/b.c/out.bmp", 10, 1), "a/b.c/out-10-1.bmp");

    // Two blocks, each reporting 0..90 then 100: one rising overall percentage.
    ProgressTracker tracker(2);
    // A fall from 100 back to 0 marks the start of the next block. With two blocks each
    // contributes half, cut to a whole number: 45 becomes 22 in the first block and 50 + 22 = 72
    // in the second, so the overall value never goes back.
    const int reported[] = {0, 45, 90, 100, 0, 45, 90, 100};
    const int overall[] = {0, 22, 45, 50, 50, 72, 95, 100};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tracker.Update(reported[i]), overall[i]) << i;
    ProgressTracker one(1);
    // A report above 100 is held at 100, so the bar cannot run past its end.
    EXPECT_EQ(one.Update(120), 100);

    // Half of ten cells are filled. Seconds are cut, not rounded: 75.9 gives 1:15. Hours appear
    // only once they are needed, so 3725 seconds read 1:02:05.
    EXPECT_EQ(FormatProgressLine(50, 75.9, 10), "[#####-----]  50%  1:15");
    EXPECT_EQ(FormatProgressLine(100, 3725, 4), "[####] 100%  1:02:05");
}

TEST(ZelCaptureOptions, ModelFitTransformCentresAndScales) {
    // The box measures 4 x 3 x 0, so it is flat in one direction. A model without depth is still
    // valid as long as its diagonal is not zero.
    const float minimum[3] = {10, 20, 30}, maximum[3] = {14, 23, 30};
    float t[16];
    ASSERT_TRUE(ModelFitTransform(minimum, maximum, t));
    // Diagonal 5, radius 2.5: scale 2; the centre (12, 21.5, 30) goes to (0, 0.8, 0).
    EXPECT_FLOAT_EQ(t[0], 2.0f);
    EXPECT_FLOAT_EQ(t[5], 2.0f);
    EXPECT_FLOAT_EQ(t[10], 2.0f);
    // The matrix keeps its translation in elements 12 to 14. Scaling comes first, so the centre is
    // subtracted at twice its size: 12 x 2 = 24, 21.5 x 2 = 43 with 0.8 added afterwards, and 30 x
    // 2 = 60.
    EXPECT_FLOAT_EQ(t[12], -24.0f);
    EXPECT_FLOAT_EQ(t[13], 0.8f - 43.0f);
    EXPECT_FLOAT_EQ(t[14], -60.0f);
    EXPECT_FLOAT_EQ(t[15], 1.0f);
    EXPECT_FLOAT_EQ(t[1] + t[2] + t[3] + t[4] + t[6] + t[7] + t[8] + t[9] + t[11], 0.0f);
    // A box shrunk to one point has a diagonal of zero and gives no scale to divide by, and a box
    // with its corners exchanged is not a box. Both are reported by the return value.
    const float point[3] = {1, 1, 1};
    EXPECT_FALSE(ModelFitTransform(point, point, t));
    EXPECT_FALSE(ModelFitTransform(maximum, minimum, t));
}

// ---------------------------------------------------------------------------------------------
// Output files

TEST(ZelCaptureOutput, CommitRenamesAbandonLeavesNothing) {
    // An OutputFile writes under a temporary name in the target folder and takes the final name
    // only on Commit. Both halves of that rule are tested here, using the inner scopes to decide
    // when the destructor runs.
    TempDir dir("zelcapture-test-");
    std::string error;
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(dir / "kept.bin", error)) << error;
        std::fputs("data", file.Stream());
        EXPECT_EQ(dir.Files().size(), 1u); // only the temporary name so far
        ASSERT_TRUE(file.Commit(error)) << error;
    }
    {
        // This file is given content but never committed, so its destructor has to remove the
        // temporary file. The listing afterwards must show the first file alone.
        OutputFile file;
        ASSERT_TRUE(file.Open(dir / "dropped.bin", error));
        std::fputs("half", file.Stream());
    } // destroyed without Commit
    std::vector<std::string> files = dir.Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], "kept.bin");

    // One object is used for both failures, so a failed Open has to leave it fit for another
    // attempt. The errors carry the system's own wording, and a folder is refused at Open, before
    // any data has been produced.
    OutputFile file;
    EXPECT_FALSE(file.Open(dir / "missing/x.png", error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(file.Open(dir.Path(), error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
}

TEST(ZelCaptureOutput, PngKeepsFormatAndPutsTheTopRowFirst) {
    TempDir dir("zelcapture-test-");
    const struct {
        ZelPixelImageFormat format;
        int colorType;
    } cases[] = {{ZelPixelImageRGBA32, PNG_COLOR_TYPE_RGBA},
                 {ZelPixelImageRGB24, PNG_COLOR_TYPE_RGB},
                 {ZelPixelImageL8, PNG_COLOR_TYPE_GRAY}};
    for (const auto& c : cases) {
        ZelPixelImage* image = MakeImage(5, 3, c.format);
        std::string error;
        std::string path = dir / "p.png";
        ASSERT_TRUE(WriteImageFile(image, path, OutputKind::Png, error)) << error;
        int width = 0, height = 0, colorType = -1;
        std::vector<std::vector<unsigned char>> rows;
        ASSERT_TRUE(ReadPng(path, width, height, colorType, rows));
        EXPECT_EQ(width, 5);
        EXPECT_EQ(height, 3);
        EXPECT_EQ(colorType, c.colorType);
        const int rowBytes = 5 * PixelBytes(c.format);
        for (int r = 0; r < 3; ++r) // image row 0 is the bottom one
            EXPECT_EQ(0, std::memcmp(rows[r].data(), image->GetPixelsToRead() + (2 - r) * rowBytes,
                                     rowBytes));
        image->Release();
    }
}

TEST(ZelCaptureOutput, BmpGoesThroughTheHostWriter) {
    TempDir dir("zelcapture-test-");
    ZelPixelImage* image = MakeImage(7, 4, ZelPixelImageRGB24);
    std::string error;
    ASSERT_TRUE(WriteImageFile(image, dir / "b.bmp", OutputKind::Bmp, error)) << error;
    ZelPixelImage* back =
        ZelPixelImage::CreateFromFile(ZelString((dir / "b.bmp").c_str()), ZelReadOnly, 0);
    ASSERT_NE(back, nullptr);
    // A tolerance of 0 with a share of 1.0 asks for identical pixels. Seven RGB pixels make a row
    // of 21 bytes, which BMP pads to 24, so a mistake in the padding would shift the rows and be
    // found here.
    EXPECT_EQ(CompareImages(image, back, 0).withinTolerance, 1.0);
    back->Release();
    image->Release();
    EXPECT_EQ(dir.Files().size(), 1u);
}

// A temporary output swapped for a link before the rename (the writer's hook acts in that
// moment) fails the commit; the link's target is untouched and nothing takes the final name.
TEST(ZelCaptureOutput, TemporaryFileSwappedForALinkFailsTheCommit) {
    TempDir dir("zelcapture-test-");
    const std::string linkTarget = dir / "target";
    PlantedLinkTarget() = linkTarget;
    {
        std::ofstream out(linkTarget);
        out << "keep";
    }
    ZelPixelImage* image = MakeImage(7, 4, ZelPixelImageRGB24);
    for (OutputKind kind : {OutputKind::Png, OutputKind::Bmp}) {
        const std::string path = dir / (kind == OutputKind::Png ? "o.png" : "o.bmp");
        RefAtomicFile::SetBeforeRenameHook(PlantLinkAtTemporaryName);
        std::string error;
        EXPECT_FALSE(WriteImageFile(image, path, kind, error));
        RefAtomicFile::SetBeforeRenameHook(nullptr);
        EXPECT_NE(error.find("cannot write " + path + ": its temporary file was replaced"),
                  std::string::npos)
            << error;
        EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
    image->Release();
    std::ifstream in(linkTarget);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

// A name as long as a file system takes (255 bytes) is written: the temporary name is not made
// longer than the final one.
TEST(ZelCaptureOutput, NamesOfTheFileSystemsLimitAreWritten) {
    TempDir dir("zelcapture-test-");
    const std::string name = std::string(251, 'n') + ".png";
    ZelPixelImage* image = MakeImage(5, 3, ZelPixelImageRGB24);
    std::string error;
    EXPECT_TRUE(WriteImageFile(image, dir / name, OutputKind::Png, error)) << error;
    image->Release();
    EXPECT_EQ(dir.Files(), std::vector<std::string>{name});
}

// A name that would break a message's line, or hide where it ends, is quoted with escapes.
TEST(ZelCaptureOutput, MessagesStayOneLine) {
    const struct {
        std::string name;
        std::string quoted;
    } cases[] = {
        {"out dir/p.png", "out dir/p.png"},
        {"a\nb.png", "\"a\\nb.png\""},
        {"say \"x\"\\", "\"say \\\"x\\\"\\\\\""},
        {"t\tab\x01\x7f", "\"t\\tab\\x01\\x7f\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotedName(c.name), c.quoted) << c.name;
    EXPECT_EQ(OneLine("cannot write a\nb: \r\x1b"), "cannot write a\\nb: \\r\\x1b");
}

// The staging folder of a run that ended without removing it (a child that makes one and exits
// at once, as SIGKILL would end it) goes with the next folder made beside it; a live run's
// folder and a folder without the lock file stay.
TEST(ZelCaptureOutput, StagingFoldersOfEndedRunsAreRemoved) {
    TempDir dir("zelcapture-test-");
    pid_t child = fork();
    if (child == 0) {
        StagingDirectory staging;
        std::string error;
        if (!staging.Create(dir.Path(), error))
            _exit(1);
        std::ofstream(staging / "picture") << "pixels";
        _exit(0); // no destructor runs
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> dead = dir.Files();
    ASSERT_EQ(dead.size(), 1u);
    ASSERT_EQ(mkdir((dir / ".zelcapture-nolock").c_str(), 0700), 0);

    StagingDirectory live;
    std::string error;
    ASSERT_TRUE(live.Create(dir.Path(), error)) << error;
    std::vector<std::string> left = SortedFiles(dir);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(std::count(left.begin(), left.end(), dead[0]), 0);
    EXPECT_EQ(RemoveAbandonedStagingFolders(dir.Path()), 0); // the live one's lock is held
    live.Remove();
    EXPECT_EQ(SortedFiles(dir), std::vector<std::string>{".zelcapture-nolock"});
    rmdir((dir / ".zelcapture-nolock").c_str());
}

// ---------------------------------------------------------------------------------------------
// The built command

#ifdef ZELCAPTURE_PATH

namespace {

// What is left of a finished run. exitCode stays -1 if the program was ended by a signal, and
// signal stays 0 if it exited by itself, so a crash can be told from a refusal.
struct Outcome {
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as empty text, not as an error. Callers comparing two files
// should therefore know from another check that they exist.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the command with the arguments and extra environment variables ("NAME=value"); a
// positive fileSizeLimit caps the size of every file it writes (a write past it fails, as on
// a full disk).
Outcome RunTool(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {}, long fileSizeLimit = 0) {
    TempDir logs("zelcapture-test-");
    std::string outPath = logs / "out", errPath = logs / "err";
    pid_t child = fork();
    if (child == 0) {
        std::freopen(outPath.c_str(), "w", stdout);
        std::freopen(errPath.c_str(), "w", stderr);
        unsetenv("ZELREF_MAX_PBUFFER");
        unsetenv("ZELREF_FREE_MEMORY");
        for (const std::string& assignment : environment)
            putenv(const_cast<char*>(assignment.c_str()));
        if (fileSizeLimit > 0) {
            struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit),
                                   static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit); // the command itself ignores SIGXFSZ
        }
        std::vector<char*> argv;
        std::string program = ZELCAPTURE_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Outcome outcome;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    outcome.out = ReadAll(outPath);
    outcome.err = ReadAll(errPath);
    return outcome;
}

// Gives an image that the caller must Release. The tests check it for null first, which also
// serves as the test that the file is there and readable.
ZelPixelImage* ReadBmp(const std::string& path) {
    return ZelPixelImage::CreateFromFile(ZelString(path.c_str()), ZelReadOnly, 0);
}

} // namespace

// GoogleTest builds a new fixture object for every test, so each one starts with its own empty
// folder and checks on what is left behind are not disturbed by other tests.
class ZelCaptureCommand : public ::testing::Test {
protected:
    TempDir dir{"zelcapture-test-"};
};

// A tiled capture (more tiles than the scale alone asks for, through a lowered drawing limit)
// against one direct drawing of the same viewer at the same size. The 2 x 2 grid gets a viewer
// whose viewpoint rectangles have even sides: the viewpoint blocks are aimed at whole viewer
// pixels, so odd sides shift a block by half a viewer pixel.
TEST_F(ZelCaptureCommand, TiledCaptureMatchesOneDirectDrawing) {
    const struct {
        const char* layout;
        const char* viewer;
        const char* size;
    } cases[] = {{"single", "200x134", "600x402"},
                 {"side-by-side", "200x134", "600x402"},
                 {"grid2x2", "240x144", "720x432"}};
    for (const auto& layout : cases) {
        SCOPED_TRACE(layout.layout);
        const std::vector<std::string> common = {"--layout",    layout.layout, "--viewer",
                                                 layout.viewer, "--size",      layout.size,
                                                 "--format",    "rgb"};
        std::vector<std::string> tiled = common, threaded = common, direct = common;
        tiled.insert(tiled.end(),
                     {"--threads", "1", "--max-pbuffer", "150x150", "-o", dir / "tiled.bmp"});
        threaded.insert(threaded.end(), {"--threads", "4", "-o", dir / "threaded.bmp"});
        direct.insert(direct.end(), {"--direct", "-o", dir / "direct.bmp"});
        for (const auto& arguments : {tiled, threaded, direct}) {
            Outcome outcome = RunTool(arguments);
            ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        }
        ZelPixelImage* a = ReadBmp(dir / "tiled.bmp");
        ZelPixelImage* b = ReadBmp(dir / "threaded.bmp");
        ZelPixelImage* c = ReadBmp(dir / "direct.bmp");
        ASSERT_TRUE(a && b && c);
        ImageDifference tiledVsDirect = CompareImages(a, c, 2);
        ASSERT_TRUE(tiledVsDirect.comparable) << tiledVsDirect.why;
        EXPECT_GE(tiledVsDirect.withinTolerance, 0.995);
        ImageDifference threadedVsDirect = CompareImages(b, c, 2);
        EXPECT_GE(threadedVsDirect.withinTolerance, 0.995) << threadedVsDirect.why;
        a->Release();
        b->Release();
        c->Release();
    }
}

// The outline font falls back to the bitmap font when its file cannot be read: the picture is
// the one ZELREF_LABEL_FONT=bitmap draws, byte for byte, and differs from the outline one.
TEST_F(ZelCaptureCommand, MissingFontFileFallsBackToTheBitmapFont) {
    const std::vector<std::string> common = {"--layout", "2d",      "--viewer", "200x134",
                                             "--size",   "400x268", "--format", "rgb"};
    const struct {
        const char* file;
        const char* setting;
    } runs[] = {{"outline.bmp", "ZELREF_LABEL_FONT=outline"},
                {"bitmap.bmp", "ZELREF_LABEL_FONT=bitmap"},
                {"missing.bmp", "ZELREF_FONT_FILE=/nonexistent/font.ttf"}};
    for (const auto& run : runs) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"-o", dir / run.file});
        Outcome outcome = RunTool(arguments, {run.setting});
        ASSERT_EQ(outcome.exitCode, 0) << run.setting << ": " << outcome.err;
    }
    // HostRef gives the reference back when it goes out of scope, so no Release is needed even if
    // the assertion below ends the test early.
    HostRef<ZelPixelImage> outline(ReadBmp(dir / "outline.bmp"));
    HostRef<ZelPixelImage> bitmap(ReadBmp(dir / "bitmap.bmp"));
    HostRef<ZelPixelImage> missing(ReadBmp(dir / "missing.bmp"));
    ASSERT_TRUE(outline.get() && bitmap.get() && missing.get());
    EXPECT_EQ(CompareImages(missing.get(), bitmap.get(), 0).largestDifference, 0);
    // Without a usable outline font the "outline" run also falls back, and all three pictures
    // would be equal. A difference can be demanded only where the font is available.
    if (RefRender::OutlineFontAvailable()) {
        EXPECT_GT(CompareImages(outline.get(), bitmap.get(), 0).largestDifference, 0);
    }
}

TEST_F(ZelCaptureCommand, WritesPngAndReportsStats) {
    // The bar is requested outright because RunTool sends standard error to a file rather than a
    // terminal. No --format is given, so the PNG must have the default RGBA colour type.
    Outcome outcome = RunTool({"--viewer", "200x134", "--size", "400x268", "--stats",
                               "--progress=always", "-o", dir / "demo.png"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    int width = 0, height = 0, colorType = -1;
    std::vector<std::vector<unsigned char>> rows;
    ASSERT_TRUE(ReadPng(dir / "demo.png", width, height, colorType, rows));
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 268);
    EXPECT_EQ(colorType, PNG_COLOR_TYPE_RGBA);
    EXPECT_NE(outcome.out.find("stats way=tiled"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("peak_rss_kib="), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("100%"), std::string::npos) << outcome.err;
    EXPECT_EQ(dir.Files().size(), 1u);
}

// A model file of any units is framed into the viewer: the cube fills the middle of the picture.
// The chosen resolution reaches the PNG and the BMP; without one both carry the same default.
// The resolution of --dpi in the picture (PNG, BMP) and in every tile file of --tiles-to, of a
// plain capture and of one viewpoint by viewpoint; without it the host's default in all.
TEST_F(ZelCaptureCommand, ResolutionIsWrittenIntoPngAndBmp) {
    const struct {
        std::vector<std::string> arguments;
        std::uint32_t perMetre;
    } cases[] = {{{"--size", "400x268", "--dpi", "300"}, PerMetre(300)},
                 {{"--print-size", "2x1in", "--dpi", "150.5"}, PerMetre(150.5)},
                 {{"--size", "400x268"}, 0}};
    std::uint32_t defaults[3] = {0, 0, 0};
    for (const auto& c : cases) {
        for (const char* name : {"r.png", "r.bmp", "single/", "side-by-side/"}) {
            SCOPED_TRACE(std::string(name) + " " + c.arguments[0] + " " + c.arguments[1]);
            std::vector<std::string> arguments = {"--viewer", "200x134", "--format", "rgb"};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const std::string kind = name;
            const bool tiles = kind.back() == '/';
            if (tiles)
                arguments.insert(arguments.end(), {"--layout", kind.substr(0, kind.size() - 1),
                                                   "--tiles-to", dir / name});
            else
                arguments.insert(arguments.end(), {"-o", dir / name});
            Outcome outcome = RunTool(arguments);
            ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
            if (kind == "r.png") {
                png_uint_32 perMetre[2] = {0, 0};
                int width = 0, height = 0, colorType = -1;
                std::vector<std::vector<unsigned char>> rows;
                ASSERT_TRUE(ReadPng(dir / name, width, height, colorType, rows, perMetre));
                found.push_back({perMetre[0], perMetre[1]});
                unlink((dir / name).c_str());
            } else if (!tiles) {
                std::uint32_t x = 0, y = 0;
                ASSERT_TRUE(ReadBmpPixelsPerMetre(dir / name, x, y));
                found.push_back({x, y});
                unlink((dir / name).c_str());
            } else {
                const std::string folder = dir / kind.substr(0, kind.size() - 1);
                if (DIR* entries = opendir(folder.c_str())) {
                    while (dirent* entry = readdir(entries)) {
                        const std::string file = entry->d_name;
                        if (file[0] == '.')
                            continue;
                        std::uint32_t x = 0, y = 0;
                        EXPECT_TRUE(ReadBmpPixelsPerMetre(folder + "/" + file, x, y)) << file;
                        found.push_back({x, y});
                        unlink((folder + "/" + file).c_str());
                    }
                    closedir(entries);
                }
                rmdir(folder.c_str());
                EXPECT_GE(found.size(), 4u) << "the tile files";
            }
            for (const auto& [x, y] : found) {
                EXPECT_EQ(x, y);
                if (c.perMetre) {
                    EXPECT_EQ(x, c.perMetre);
                } else {
                    EXPECT_GT(x, 0u);
                    defaults[kind == "r.png" ? 0 : tiles ? 2 : 1] = x;
                }
            }
        }
    }
    EXPECT_EQ(defaults[0], defaults[1]);
    EXPECT_EQ(defaults[0], defaults[2]);
}

TEST_F(ZelCaptureCommand, ModelFileIsShownInTheViewer) {
    // The cube runs from 100 to 300 on each axis, away from the origin and large in its own units.
    // Drawn without being fitted to the view it would not be expected at the centre of the
    // picture.
    std::string model = dir / "cube.obj";
    {
        std::ofstream out(model);
        out << "v 100 100 100\nv 300 100 100\nv 300 300 100\nv 100 300 100\n"
               "v 100 100 300\nv 300 100 300\nv 300 300 300\nv 100 300 300\n"
               "f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 5 1 4 8\n";
    }
    Outcome outcome = RunTool({model, "--viewer", "200x134", "--size", "400x268", "--format", "rgb",
                               "-o", dir / "m.bmp"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    ZelPixelImage* image = ReadBmp(dir / "m.bmp");
    ASSERT_NE(image, nullptr);
    // The pixel in row 134 of 268 and column 200 of 400, at three bytes each: byte (134 x 400 +
    // 200) x 3 = 161400. Images are stored bottom row first, but at half the height this makes no
    // real difference.
    const unsigned char* centre = image->GetPixelsToRead() + (134 * 400 + 200) * 3;
    // The three channels must add up to less than 750, an average below 250. Anything brighter is
    // nearly white and is taken to be the background, which would mean that the model is missing.
    EXPECT_LT(int(centre[0]) + centre[1] + centre[2], 3 * 250) << "background at the centre";
    image->Release();
}

TEST_F(ZelCaptureCommand, ImageListAndTileFilesCoverTheGrid) {
    Outcome list = RunTool({"--layout", "side-by-side", "--viewer", "200x134", "--size", "400x268",
                            "--format", "rgb", "--image-list", "-o", dir / "t.bmp"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("tiles:"), std::string::npos) << list.out;
    // The list writes no "t.bmp": each tile gets the name with its two numbers inserted, starting
    // at 1.
    ZelPixelImage* first = ReadBmp(dir / "t-1-1.bmp");
    ASSERT_NE(first, nullptr) << list.out;
    first->Release();

    TempDir tiles("zelcapture-test-");
    Outcome files =
        RunTool({"--viewer", "200x134", "--size", "400x268", "--tiles-to", tiles.Path()});
    ASSERT_EQ(files.exitCode, 0) << files.err;
    EXPECT_NE(files.out.find("image_0_COLUMN_ROW.bmp"), std::string::npos) << files.out;
    ZelPixelImage* tile = ReadBmp(tiles / "image_0_1_1.bmp");
    ASSERT_NE(tile, nullptr) << files.out;
    // Tile files are RGB even though no --format was given and single pictures default to RGBA.
    // The comparison of tile files with an image list relies on this.
    EXPECT_EQ(tile->GetFormat(), ZelPixelImageRGB24);
    tile->Release();
}

// The names in a folder, sorted.

// The tile files of multi-viewpoint layouts are exactly the tiles of the image list of the same
// capture, whatever the block order (the 2 x 2 grid lists its top row first, the stacked layout
// its bottom block); a stale file and a link planted in the folder are replaced, the link's
// target untouched.
TEST_F(ZelCaptureCommand, TileFilesAreExactlyTheImageList) {
    const std::string target = dir / "target";
    {
        std::ofstream out(target);
        out << "keep";
    }
    for (const char* layout : {"grid2x2", "stacked"}) {
        SCOPED_TRACE(layout);
        TempDir files("zelcapture-test-"), list("zelcapture-test-");
        // The link stands where tile (2, 1) will be written. Opening that name for writing would
        // follow it and overwrite the target, so the tile has to arrive by replacing the name
        // itself.
        ASSERT_EQ(symlink(target.c_str(), (files / "image_0_2_1.bmp").c_str()), 0);
        {
            std::ofstream stale(files / "image_0_1_1.bmp");
            stale << "stale";
        }
        const std::vector<std::string> common = {"--layout", layout,   "--viewer",
                                                 "240x144",  "--size", "720x432"};
        std::vector<std::string> toFiles = common, toList = common;
        toFiles.insert(toFiles.end(), {"--tiles-to", files.Path()});
        // The list is asked for RGB because the tile files are always of that format here. With
        // the default RGBA the pixels would agree but the files would not, and they are compared
        // byte for byte.
        toList.insert(toList.end(), {"--format", "rgb", "--image-list", "-o", list / "t.bmp"});
        Outcome a = RunTool(toFiles), b = RunTool(toList);
        ASSERT_EQ(a.exitCode, 0) << a.err;
        ASSERT_EQ(b.exitCode, 0) << b.err;
        std::vector<std::string> expected;
        for (const std::string& name : SortedFiles(list)) {
            int column = 0, row = 0;
            // The expected tile names are built from what the list run produced, so the test does
            // not have to know how many tiles the layout is cut into.
            ASSERT_EQ(std::sscanf(name.c_str(), "t-%d-%d.bmp", &column, &row), 2) << name;
            const std::string tile =
                "image_0_" + std::to_string(column) + "_" + std::to_string(row) + ".bmp";
            expected.push_back(tile);
            EXPECT_EQ(ReadAll(files / tile), ReadAll(list / name)) << tile;
        }
        std::sort(expected.begin(), expected.end());
        // Equality of the sorted lists rules out missing tiles and extra files alike, including a
        // temporary file left in the folder.
        EXPECT_EQ(SortedFiles(files), expected);
        EXPECT_NE(a.out.find(std::to_string(expected.size()) + " of "), std::string::npos) << a.out;
    }
    EXPECT_EQ(ReadAll(target), "keep");
}

// A full disk (here a cap on the size of each file), a folder at a tile's name, or any other
// write failure fails the run naming the file, and the run leaves nothing behind.
TEST_F(ZelCaptureCommand, WriteFailuresFailTheRunAndLeaveNothing) {
    const std::vector<std::string> capture = {"--layout", "grid2x2", "--viewer",
                                              "240x144",  "--size",  "720x432"};
    const struct {
        std::vector<std::string> output;
        std::string message;
    } cases[] = {
        {{"--tiles-to", dir / "tiles"}, "cannot write tile file " + dir.Path() + "/tiles/image_"},
        {{"--image-list", "-o", dir / "t.bmp"}, "cannot write " + dir.Path() + "/t-"},
        {{"-o", dir / "o.bmp"}, "cannot write " + dir.Path() + "/o.bmp"},
        {{"--stream", "-o", dir / "s.tif"}, "cannot write " + dir.Path() + "/.zelcapture-"},
        // A PNG of one viewpoint block encoded as its rows come: its file, and with memory
        // short the deflated bands spilled beside it.
        {{"--layout", "single", "--stream", "-o", dir / "s.png"},
         "cannot write " + dir.Path() + "/s.png"},
        {{"--layout", "single", "--memory", "4300K", "--stream", "-o", dir / "s.png"},
         "cannot write the deflated picture in " + dir.Path() + "/.zelcapture-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = capture;
        arguments.insert(arguments.end(), c.output.begin(), c.output.end());
        Outcome outcome = RunTool(arguments, {}, 20000);
        EXPECT_EQ(outcome.exitCode, ExitOutput) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("File too large"), std::string::npos) << outcome.err;
        const std::vector<std::string> left = SortedFiles(dir);
        EXPECT_TRUE(left.empty()) << "left behind: " << left[0];
    }

    TempDir tiles("zelcapture-test-");
    ASSERT_EQ(mkdir((tiles / "image_0_3_2.bmp").c_str(), 0777), 0);
    Outcome folder =
        RunTool({"--viewer", "240x144", "--size", "720x432", "--tiles-to", tiles.Path()});
    EXPECT_EQ(folder.exitCode, ExitOutput);
    EXPECT_NE(folder.err.find("cannot write " + tiles.Path() +
                              "/image_0_3_2.bmp: it is a "
                              "directory"),
              std::string::npos)
        << folder.err;
    EXPECT_EQ(SortedFiles(tiles), std::vector<std::string>{"image_0_3_2.bmp"});
    rmdir((tiles / "image_0_3_2.bmp").c_str());
}

// The run a tile came from, told by its background (each run's blue differs); -1 when the tile
// shows none of them or cannot be read.
int RunOfTile(const std::string& path, int runs) {
    ZelPixelImage* tile = ReadBmp(path);
    if (!tile)
        return -1;
    int width = 0, height = 0;
    tile->GetSize(width, height);
    const int b = PixelBytes(*tile);
    const unsigned char* pixels = tile->GetPixelsToRead();
    std::vector<int> votes(runs, 0);
    for (long long i = 0; b >= 3 && i < static_cast<long long>(width) * height; ++i) {
        const unsigned char* p = pixels + i * b;
        if (std::abs(p[0] - 13) > 1 || std::abs(p[1] - 242) > 1)
            continue;
        for (int run = 0; run < runs; ++run)
            votes[run] += std::abs(p[2] - 13 - 40 * run) <= 2;
    }
    tile->Release();
    const auto best = std::max_element(votes.begin(), votes.end());
    return *best > 0 ? static_cast<int>(best - votes.begin()) : -1;
}

// Six runs writing the same tile names at the same time (into a --tiles-to folder that none of
// them finds made, or under one --image-list prefix) all succeed, and the folder ends with the
// whole set of one of them: every tile is there, whole, and from the same run.
TEST_F(ZelCaptureCommand, ConcurrentTileRunsLeaveOneRunsSet) {
    constexpr int runs = 6;
    const std::string same = dir / "same";
    const struct {
        std::vector<std::string> output;
        const char* pattern; // of a tile's name
    } kinds[] = {{{"--tiles-to", same}, "image_0_%d_%d.bmp"},
                 {{"--image-list", "-o", same + "/t.bmp"}, "t-%d-%d.bmp"}};
    for (const auto& kind : kinds) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(kind.output[0] + " round " + std::to_string(round));
            if (kind.output[0] == "--image-list")
                mkdir(same.c_str(), 0777);
            std::vector<pid_t> children;
            for (int run = 0; run < runs; ++run) {
                pid_t child = fork();
                if (child == 0) {
                    std::freopen("/dev/null", "w", stdout);
                    char background[64];
                    std::snprintf(background, sizeof background, "0.05,0.95,%.4f",
                                  (13 + 40 * run) / 255.0);
                    std::vector<std::string> all = {
                        ZELCAPTURE_PATH, "--layout",     "side-by-side",  "--viewer", "200x134",
                        "--size",        "400x268",      "--max-pbuffer", "64x64",    "--format",
                        "rgb",           "--background", background};
                    all.insert(all.end(), kind.output.begin(), kind.output.end());
                    ExecProgram(all);
                }
                children.push_back(child);
            }
            for (pid_t child : children) {
                int status = 0;
                waitpid(child, &status, 0);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
            const std::vector<std::string> names = NamesIn(same);
            int columns = 0, rows = 0;
            std::vector<int> from;
            for (const std::string& name : names) {
                int column = 0, row = 0;
                EXPECT_EQ(std::sscanf(name.c_str(), kind.pattern, &column, &row), 2) << name;
                columns = std::max(columns, column);
                rows = std::max(rows, row);
                const int run = RunOfTile(same + "/" + name, runs);
                if (run >= 0)
                    from.push_back(run);
            }
            EXPECT_GT(columns * rows, 1);
            EXPECT_EQ(static_cast<int>(names.size()), columns * rows);
            EXPECT_GT(from.size(), names.size() / 2) << "too few tiles show a background";
            for (int run : from)
                EXPECT_EQ(run, from[0]) << "a set mixed from several runs";
            for (const std::string& name : names)
                unlink((same + "/" + name).c_str());
            rmdir(same.c_str());
        }
    }
}

// Outputs whose names are as long as the file system takes (255 bytes): the picture, in memory
// and assembled on disk, and the tiles of an image list.
TEST_F(ZelCaptureCommand, NamesOfTheFileSystemsLimitAreWritten) {
    const std::string picture = std::string(251, 'p') + ".png";
    const std::string prefix = std::string(247, 't'); // + "-C-R.png"
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> written;
    } cases[] = {
        {{"-o", dir / picture}, {picture}},
        {{"--stream", "-o", dir / picture}, {picture}},
        {{"--image-list", "-o", dir / (prefix + ".png")},
         {prefix + "-1-1.png", prefix + "-1-2.png", prefix + "-2-1.png", prefix + "-2-2.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        std::vector<std::string> arguments = {"--viewer", "200x134", "--size", "400x268"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Outcome outcome = RunTool(arguments);
        EXPECT_EQ(outcome.exitCode, ExitOk) << outcome.err;
        EXPECT_EQ(SortedFiles(dir), c.written);
        for (const std::string& name : c.written)
            unlink((dir / name).c_str());
    }
}

TEST_F(ZelCaptureCommand, BadInputGivesOneLineAndExitCode) {
    std::string garbage = dir / "garbage.obj";
    {
        std::ofstream out(garbage);
        out << "this is not a model\x01\x02\x03";
    }
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--size", "600by400"}, {}, ExitUsage, "--size: expected WIDTHxHEIGHT"},
        {{"--size", "0x400"}, {}, ExitUsage, "at least 1"},
        {{"--size", "-600x400"}, {}, ExitUsage, "at least 1"},
        {{"--size", "600x400", "--tiff-compression", "deflate"},
         {},
         ExitUsage,
         "--tiff-compression is how a TIFF's strips are stored: write -o OUT.tif, or leave it "
         "out"},
        {{"--size", "200000x200000", "--image-list"}, {}, ExitMemory, "GiB of memory, but only"},
        // Larger than any disk a test machine has, whatever is free there.
        {{"--size", "1000000x1000000", "--max-tiles", "10000000"},
         {},
         ExitOutput,
         "capture assembled on disk needs 3.6 TiB in " + dir.Path() +
             " (3.6 TiB for the pixels while it is drawn), but only"},
        {{"--viewer", "200x134", "--size", "2000x1340"},
         {"ZELREF_FREE_MEMORY=1000000"},
         ExitMemory,
         "of memory, but only 977 KiB is free (even with the picture assembled on disk)"},
        {{"--size", "2000x1340", "--memory", "1M"},
         {},
         ExitMemory,
         "of memory, but --memory allows 1.0 MiB (even with the picture assembled on disk)"},
        {{dir / "missing.obj", "--size", "600x400"}, {}, ExitInput, "cannot read model"},
        {{garbage, "--size", "600x400"}, {}, ExitInput, "cannot read model"},
        {{"--size", "20000x100", "--direct"}, {}, ExitLimit, "beyond the renderer's largest"},
        {{"--viewer", "20000x100", "--size", "30000x200"}, {}, ExitLimit, "--viewer: 20000 x 100"},
        // One pixel high: drawn once and resampled, whose work grows with the width.
        {{"--size", "2147483647x1", "--format", "grey", "--image-list"},
         {"ZELREF_FREE_MEMORY=16000000000"},
         ExitMemory,
         "GiB of memory, but only"},
        {{"--first-viewport", "0,0,1,1", "--size", "8000x8000"},
         {},
         ExitLimit,
         "draws 64000000 tiles, more than the limit of 10000 (raise it with --max-tiles)"},
        // Sizes no tile grid covers, refused before anything is made or drawn.
        {{"--size", "2147483647x2147483647"},
         {},
         ExitLimit,
         "a 2147483647 x 2147483647 capture of this viewer cannot be drawn: the capture plans "
         "no tiles for its 4611686014132420609 pixels"},
        {{"--size", "50000000x50000000", "--stream"}, {}, ExitLimit, "plans no tiles"},
        // The first viewport's cut of a grid is resampled in memory after the drawing: refused
        // before it.
        {{"--stream", "--layout", "grid2x2", "--first-viewport", "0,0,100,100", "--antialias", "1",
          "--memory", "64M", "--size", "6000x4000"},
         {},
         ExitMemory,
         "needs 126 MiB of memory, but --memory allows 64 MiB (even with the picture assembled "
         "on disk)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-o", dir / "out.png"});
        Outcome outcome = RunTool(arguments, c.environment);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("zelcapture: ", 0), 0u) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        std::vector<std::string> files = dir.Files();
        EXPECT_EQ(files.size(), 1u) << "left behind: " << (files.size() > 1 ? files[1] : "");
    }

    const struct {
        std::string output;
        int exitCode;
        std::string message;
        const char* size;
    } outputs[] = {
        {dir / "no/such/dir/out.png", ExitOutput, "No such file or directory", "400x268"},
        {dir.Path() + "/", ExitUsage, "must end in .png, .bmp, .tif or .dzi", "400x268"},
        {"/proc/out.png", ExitOutput, "cannot write /proc/out.png", "400x268"},
        {dir / "new\nline/out.png", ExitOutput,
         "cannot write \"" + dir.Path() + "/new\\nline/out.png\": No such file", "400x268"},
        {dir / "big.bmp", ExitUsage,
         "a BMP file holds at most 4 GiB (write a PNG or a TIFF, which hold it", "40000x40000"}};
    for (const auto& c : outputs) {
        Outcome outcome = RunTool({"--viewer", "200x134", "--size", c.size, "-o", c.output});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.output;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    mkdir((dir / "d.png").c_str(), 0777);
    Outcome isDirectory =
        RunTool({"--viewer", "200x134", "--size", "400x268", "-o", dir / "d.png"});
    EXPECT_EQ(isDirectory.exitCode, ExitOutput);
    EXPECT_NE(isDirectory.err.find("is a directory"), std::string::npos) << isDirectory.err;
    rmdir((dir / "d.png").c_str());
}

// Malformed models, written here or found by fuzzing the importer (tests/data/models: files that
// crashed, aborted or hung it), each give exit 4 with one line and leave no file behind. The
// import runs in a child process under a time limit; before, these ended in signals, drew the
// model in part, or never ended.
TEST_F(ZelCaptureCommand, MalformedModelsGiveExit4AndLeaveNothing) {
    // The models live apart from the output folder, so after each run that folder has to be
    // completely empty.
    TempDir models("zelcapture-models-");
    ASSERT_FALSE(models.Path().empty());
    // Writes a model and returns its path, so the table below can create the files while it is
    // being built. The stream is binary and the content a std::string, so zero bytes are kept,
    // provided that the string was built with an explicit length.
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(models / name, std::ios::binary);
        out << bytes;
        return models / name;
    };
    // A binary STL is an 80-byte header, a 4-byte count and 50 bytes per triangle. This one
    // announces 1000 triangles, which would take 84 + 50000 bytes, but ends after the first at
    // 134.
    std::string stl(80, ' ');
    const unsigned int thousand = 1000;
    stl.append(reinterpret_cast<const char*>(&thousand), 4);
    stl.append(50, '\0'); // one of the thousand triangles
    // A valid header for three vertices and one face, to which the case adds its data. Its face
    // names vertex 99999 where only 0 to 2 exist.
    const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                "property float y\nproperty float z\nelement face 1\n"
                                "property list uchar int vertex_indices\nend_header\n";
    const std::string data = std::string(ZEL_TEST_MODELS_DIR) + "/";
    // Has to exist before the run, because "material.obj" in the table refers to it by name in the
    // same folder.
    write("early.mtl", "map_Kd x.png\nKd 1 0 0\n");
    const struct {
        std::string model;
        const char* message;
    } cases[] = {
        {write("index.ply", plyHead + "0 0 0\n1 0 0\n0 1 0\n3 0 1 99999\n"), ""},
        {write("nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n"), "not a finite number"},
        {write(
             "index.gltf",
             R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":0},)"
             R"("indices":1}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"buffers":[{)"
             R"("byteLength":48,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACA)"
             R"(PwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAIAAAABAAcA"}],"bufferViews":[{"buffer":0,)"
             R"("byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":12}],"accessors":[{)"
             R"("bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],)"
             R"("max":[1,1,0]},{"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}]})"),
         "out-of-range indices"},
        {write("truncated.stl", stl), ""},
        {write("huge.ply", "ply\nformat ascii 1.0\nelement vertex 4000000000\nproperty float x\n"
                           "end_header\n0\n1\n"),
         ""},
        {write("huge.off", "OFF\n2000000000 2000000000 0\n0 0 0\n"), ""},
        {write("utf32.off",
               std::string("\xfe\xff\0\0OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 35)),
         ""},
        {write("empty.stl", ""), ""},
        // Its materials file sets properties before any material: the importer's material
        // reader dereferences a null material.
        {write("material.obj", "mtllib early.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), ""},
        // A binary glTF header that announces a 4 GiB chunk.
        {write("chunk.glb", std::string("glTF\2\0\0\0\xff\xff\xff\xf7\0\0\0\xc8JSON", 20)), ""},
        {data + "abort-counts.off", ""},
        {data + "crash-faces.off", ""},
        {data + "crash-comment.ply", ""},
        {data + "crash-meshes.glb", ""},
        {data + "hang-header.ply", "longer than the time limit of 1 s"},
        {data + "hang-format.ply", "longer than the time limit of 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The limit of one second keeps the two hanging models from stalling the test, and is the
        // number that their expected message quotes.
        Outcome outcome = RunTool(
            {c.model, "--import-time-limit", "1", "--size", "600x400", "-o", dir / "out.png"});
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.exitCode, ExitInput) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("zelcapture: cannot read model " + c.model + ": ", 0), 0u)
            << outcome.err;
        // An empty expected message is found in any text, so for those rows only the exit code,
        // the prefix with the model's path and the single line are checked.
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_TRUE(dir.Files().empty()) << "left behind: " << dir.Files()[0];
    }
    // A pipe as the model would block before any time limit: refused at once.
    ASSERT_EQ(mkfifo((models / "pipe.stl").c_str(), 0600), 0);
    // No time limit is given here, because the refusal must come from looking at the kind of file
    // before opening it. Nothing ever writes to this pipe, so a plain open for reading would wait
    // without end.
    Outcome pipe = RunTool({models / "pipe.stl", "--size", "600x400", "-o", dir / "out.png"});
    EXPECT_EQ(pipe.exitCode, ExitInput);
    EXPECT_NE(pipe.err.find("not a regular file"), std::string::npos) << pipe.err;
}

// A model's references to other files (glTF buffers and images, an OBJ file's materials) are
// followed only inside the model's folder: every way out is refused with exit 4 naming the
// reference, even where the file outside would make a valid model; names inside (links that
// stay inside among them) import.
TEST_F(ZelCaptureCommand, ModelReferencesLeavingTheFolderAreRefused) {
    TempDir folder("zelcapture-refs-"), outside("zelcapture-outside-");
    ASSERT_FALSE(folder.Path().empty());
    ASSERT_FALSE(outside.Path().empty());
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::string buffer(reinterpret_cast<const char*>(triangle), sizeof(triangle));
    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    };
    write(folder / "tri.bin", buffer);
    write(outside / "secret.bin", buffer);
    write(folder / "red.mtl", "newmtl red\nKd 1 0 0\n");
    write(outside / "secret.mtl", "newmtl red\nKd 1 0 0\n");
    ASSERT_EQ(symlink((outside / "secret.bin").c_str(), (folder / "out.bin").c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), (folder / "outdir").c_str()), 0);
    ASSERT_EQ(symlink("tri.bin", (folder / "in.bin").c_str()), 0);
    auto gltf = [](const std::string& uri, const std::string& image) {
        std::string text =
            R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0})" +
            std::string(image.empty() ? "" : R"(,"material":0)") + R"(}]}],"buffers":[{"uri":")" +
            uri +
            R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
            R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
            R"("min":[0,0,0],"max":[1,1,0]}])";
        if (!image.empty())
            text += R"(,"images":[{"uri":")" + image +
                    R"("}],"textures":[{"source":0}],"materials":[{"pbrMetallicRoughness":)"
                    R"({"baseColorTexture":{"index":0}}}])";
        return text + "}";
    };
    auto obj = [](const std::string& library) {
        return "mtllib " + library + "\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    };
    const std::string up = "../" + outside.Path().substr(outside.Path().rfind('/') + 1);
    const struct {
        const char* name;
        std::string bytes;
        std::string refused; // empty: imports
    } cases[] = {
        {"inside.gltf", gltf("tri.bin", "tex.png"), ""},
        {"link-inside.gltf", gltf("in.bin", ""), ""},
        {"inside.obj", obj("red.mtl"), ""},
        {"up.gltf", gltf(up + "/secret.bin", ""), up + "/secret.bin"},
        {"absolute.gltf", gltf(outside / "secret.bin", ""), outside / "secret.bin"},
        {"file-uri.gltf", gltf("file://" + (outside / "secret.bin"), ""),
         "file://" + (outside / "secret.bin")},
        {"link-out.gltf", gltf("out.bin", ""), "out.bin\" (a link that leads out)"},
        {"folder-link.gltf", gltf("outdir/secret.bin", ""), "outdir/secret.bin"},
        {"image.gltf", gltf("tri.bin", up + "/tex.png"), up + "/tex.png"},
        {"image-uri.gltf", gltf("tri.bin", "file:///etc/hostname"), "file:///etc/hostname"},
        {"up.obj", obj(up + "/secret.mtl"), up + "/secret.mtl"},
        {"absolute.obj", obj(outside / "secret.mtl"), outside / "secret.mtl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string model = write(folder / c.name, c.bytes);
        Outcome outcome = RunTool({model, "--size", "200x100", "-o", dir / "out.png"});
        std::remove((dir / "out.png").c_str());
        if (c.refused.empty()) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            continue;
        }
        EXPECT_EQ(outcome.exitCode, ExitInput) << outcome.err;
        EXPECT_NE(outcome.err.find("names a file outside its folder: \"" + c.refused),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_TRUE(dir.Files().empty()) << "left behind: " << dir.Files()[0];
    }
}

// --ask-size opens the capture size dialog (played by a script on the off-screen platform) and
// captures at the size chosen; Cancel captures nothing.
TEST_F(ZelCaptureCommand, AskSizeCapturesAtTheChosenSize) {
    // The off-screen platform lets Qt open the dialog on a machine without a display, and the
    // runtime directory points to the test's own folder rather than depending on the one of the
    // session.
    const std::vector<std::string> qt = {"QT_QPA_PLATFORM=offscreen",
                                         "XDG_RUNTIME_DIR=" + dir.Path()};
    std::vector<std::string> ok = qt, cancel = qt;
    // The script sets the resolution, then the pixel width, and confirms. No height is given: it
    // follows from the 200 x 100 viewer, so 400 wide becomes 200 high, as checked below.
    ok.push_back("ZELREF_DIALOG_SCRIPT=DpiEdt=200;XpixelEdt=400;OK");
    cancel.push_back("ZELREF_DIALOG_SCRIPT=Cancel");
    Outcome chosen =
        RunTool({"--viewer", "200x100", "--ask-size", "--format", "rgb", "-o", dir / "a.bmp"}, ok);
    // The first run also finds out whether the dialog was built in at all. The exit code for
    // "unavailable" skips the test instead of failing it.
    if (chosen.exitCode == ExitUnavailable)
        GTEST_SKIP() << "built without the capture size dialog";
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    ZelPixelImage* image = ReadBmp(dir / "a.bmp");
    ASSERT_NE(image, nullptr);
    int width = 0, height = 0;
    image->GetSize(width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 200);
    image->Release();
    std::uint32_t x = 0, y = 0;
    ASSERT_TRUE(ReadBmpPixelsPerMetre(dir / "a.bmp", x, y));
    EXPECT_EQ(x, PerMetre(200)); // the resolution chosen in the dialog
    EXPECT_EQ(y, PerMetre(200));
    // Removed so that the check after the cancelled run can ask for an empty folder.
    unlink((dir / "a.bmp").c_str());

    Outcome cancelled = RunTool({"--viewer", "200x100", "--ask-size", "-o", dir / "b.bmp"}, cancel);
    EXPECT_EQ(cancelled.exitCode, ExitFailed);
    EXPECT_NE(cancelled.err.find("zelcapture: no size chosen"), std::string::npos) << cancelled.err;
    EXPECT_TRUE(dir.Files().empty());
}

// A run stopped in the middle of its capture leaves neither the output nor its temporary file,
// nor any tile or staging file.
// The decoded pixels of a PNG, BMP or TIFF written by the command, top row first, with its
// size, its bytes per pixel and its resolution in pixels per inch (0 without one).
struct DecodedPicture {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    double dpi = 0.0;
    std::vector<unsigned char> pixels;
};

bool ReadTiff(const std::string& path, DecodedPicture& picture) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return false;
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 0, unit = RESUNIT_NONE;
    float xResolution = 0.0f;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // The defaulted form fills in the TIFF standard's inch when the file has no unit tag, where
    // the plain call would leave the variable as it was.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Without the tag the resolution stays 0. A value per centimetre is multiplied by 2.54 to give
    // one per inch: 118.11 becomes 300.
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution))
        picture.dpi = unit == RESUNIT_INCH ? xResolution : xResolution * 2.54;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    // Samples count as bytes, which holds for pictures with 8 bits per sample and the channels of
    // a pixel stored side by side.
    picture.bytesPerPixel = samples;
    const std::size_t rowBytes = std::size_t(width) * samples;
    picture.pixels.resize(rowBytes * height);
    bool ok = true;
    // Rows are read in order straight into their place, and the first failing row ends the loop.
    // The file is closed on either path, and the result says whether every row arrived.
    for (std::uint32_t row = 0; ok && row < height; ++row)
        ok = TIFFReadScanline(tiff, &picture.pixels[row * rowBytes], row, 0) == 1;
    TIFFClose(tiff);
    return ok;
}

bool DecodePicture(const std::string& path, DecodedPicture& picture) {
    if (OutputKindOf(path) == OutputKind::Tiff)
        return ReadTiff(path, picture);
    if (OutputKindOf(path) == OutputKind::Png) {
        int colorType = 0;
        std::vector<std::vector<unsigned char>> rows;
        png_uint_32 perMetre[2] = {0, 0};
        if (!ReadPng(path, picture.width, picture.height, colorType, rows, perMetre))
            return false;
        picture.bytesPerPixel = int(rows.empty() ? 0 : rows[0].size() / picture.width);
        picture.dpi = perMetre[0] * 0.0254;
        for (const auto& row : rows)
            picture.pixels.insert(picture.pixels.end(), row.begin(), row.end());
        return true;
    }
    ZelPixelImage* image = ReadBmp(path);
    if (!image)
        return false;
    image->GetSize(picture.width, picture.height);
    picture.bytesPerPixel = PixelBytes(*image);
    const std::size_t rowBytes = std::size_t(picture.width) * picture.bytesPerPixel;
    const unsigned char* pixels = image->GetPixelsToRead();
    for (int row = picture.height - 1; row >= 0; --row)
        picture.pixels.insert(picture.pixels.end(), pixels + row * rowBytes,
                              pixels + (row + 1) * rowBytes);
    std::uint32_t x = 0, y = 0;
    if (ReadBmpPixelsPerMetre(path, x, y))
        picture.dpi = x * 0.0254;
    image->Release();
    return true;
}

// The picture assembled on disk (asked for with --stream, or chosen when the memory setting is
// below what the picture needs in memory) decodes to the very pixels and resolution of the same
// capture assembled in memory: single and multi-viewpoint layouts, every format and output,
// with and without a first viewport, many tiles and several bands. A PNG of one viewpoint block
// is encoded as its rows of tiles come (also with a first viewport cut at the size asked for,
// with one row of tiles, with a last row of tiles cut short, and with its deflated bands
// spilled to the staging folder when memory is short); the others go through the canvas, as does
// such a PNG whose rows of tiles the memory allowed does not hold.
TEST_F(ZelCaptureCommand, PictureAssembledOnDiskEqualsTheOneInMemory) {
    const struct {
        std::vector<std::string> capture;
        std::vector<std::string> way; // what makes the disk way
        const char* extension;
        bool inRows; // encoded as the rows of tiles came
        bool spills; // some deflated bands went to the staging folder
    } cases[] = {
        {{"--size", "1200x2400"}, {"--memory", "8M"}, "png", true, false},
        {{"--size", "1200x2400", "--background", "0.2,0.5,0.9"},
         {"--memory", "6M"},
         "png",
         true,
         true},
        {{"--size", "1201x1777", "--format", "rgb"}, {"--stream"}, "png", true, false},
        {{"--size", "1200x110", "--dpi", "300"}, {"--stream"}, "png", true, false},
        {{"--size", "1200x1000", "--first-viewport", "30,20,150,120"},
         {"--stream"},
         "png",
         true,
         false},
        // Memory for the canvas's band but not for two rows of tiles 3000 wide: the canvas.
        {{"--viewer", "1000x667", "--max-pbuffer", "4000x4000", "--size", "3000x2000"},
         {"--memory", "64M"},
         "png",
         false,
         false},
        {{"--layout", "side-by-side", "--size", "1201x1700", "--format", "rgb"},
         {"--stream"},
         "bmp",
         false,
         false},
        {{"--layout", "side-by-side", "--size", "1201x1700"}, {"--stream"}, "png", false, false},
        {{"--layout", "grid2x2", "--size", "900x1400", "--dpi", "300"},
         {"--stream"},
         "tif",
         false,
         false},
        {{"--size", "1000x1500", "--first-viewport", "30,20,250,180", "--format", "grey"},
         {"--stream"},
         "png",
         false,
         false},
        {{"--layout", "stacked", "--size", "800x1200", "--first-viewport", "30,20,250,180"},
         {"--stream"},
         "tif",
         false,
         false},
        {{"--layout", "overlay", "--size", "700x1300", "--background", "0.2,0.5,0.9"},
         {"--stream"},
         "bmp",
         false,
         false},
    };
    const bool pngcheck = std::system("command -v pngcheck > /dev/null") == 0;
    for (const auto& c : cases) {
        std::vector<std::string> common = {"--viewer", "300x200", "--max-pbuffer", "170x130"};
        common.insert(common.end(), c.capture.begin(), c.capture.end());
        const std::string memoryPath = dir / (std::string("memory.") + c.extension);
        const std::string diskPath = dir / (std::string("disk.") + c.extension);
        SCOPED_TRACE(c.capture[1] + " " + c.way[0] + " " + c.way.back() + " " + c.extension);
        std::vector<std::string> inMemory = common, onDisk = common;
        inMemory.insert(inMemory.end(), {"--stats", "-o", memoryPath});
        onDisk.insert(onDisk.end(), c.way.begin(), c.way.end());
        onDisk.insert(onDisk.end(), {"--stats", "-o", diskPath});
        Outcome memory = RunTool(inMemory);
        Outcome disk = RunTool(onDisk);
        ASSERT_EQ(memory.exitCode, 0) << memory.err;
        ASSERT_EQ(disk.exitCode, 0) << disk.err;
        EXPECT_NE(memory.out.find("way=tiled"), std::string::npos) << memory.out;
        EXPECT_NE(disk.out.find("way=streamed"), std::string::npos) << disk.out;
        EXPECT_NE(disk.out.find(c.inRows ? "encoded_in_rows=1" : "encoded_in_rows=0"),
                  std::string::npos)
            << disk.out;
        EXPECT_EQ(disk.out.find("spilled_bands=0") == std::string::npos, c.spills) << disk.out;
        DecodedPicture expected, actual;
        ASSERT_TRUE(DecodePicture(memoryPath, expected));
        ASSERT_TRUE(DecodePicture(diskPath, actual));
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
        EXPECT_EQ(actual.bytesPerPixel, expected.bytesPerPixel);
        EXPECT_NEAR(actual.dpi, expected.dpi, 0.01);
        EXPECT_TRUE(actual.pixels == expected.pixels) << "the decoded pixels differ";
        if (pngcheck && std::string(c.extension) == "png") {
            EXPECT_EQ(std::system(("pngcheck -q " + diskPath + " > /dev/null").c_str()), 0);
        }
        EXPECT_EQ(SortedFiles(dir).size(), 2u) << "only the two pictures are left";
        unlink(memoryPath.c_str());
        unlink(diskPath.c_str());
    }
}

// The number after "name=" in a stats line; 0 when it is missing.
double StatsFigure(const std::string& stats, const std::string& name) {
    const std::size_t at = stats.find(" " + name + "=");
    return at == std::string::npos ? 0.0 : std::atof(stats.c_str() + at + name.size() + 2);
}

// The memory of a picture assembled in memory counts its encoder's bands: a PNG (bands of 4 MiB
// raw rows and their deflated bytes) that the memory allowed holds only without them is assembled
// on disk, while a BMP (one band of rows) with the same memory is still assembled in memory.
TEST_F(ZelCaptureCommand, PictureInMemoryCountsItsEncodersBands) {
    const std::vector<std::string> capture = {"--size", "3000x3000", "--stats"};
    std::vector<std::string> bmp = capture;
    bmp.insert(bmp.end(), {"-o", dir / "m.bmp"});
    const Outcome sized = RunTool(bmp);
    ASSERT_EQ(sized.exitCode, 0) << sized.err;
    ASSERT_NE(sized.out.find("way=tiled"), std::string::npos) << sized.out;
    // The capture and one BMP band, and a little more: less than one PNG worker's bands.
    const double need = StatsFigure(sized.out, "estimate_bytes_per_pixel") * 3000 * 3000;
    ASSERT_GT(need, 4 << 20);
    const std::string memory = std::to_string(static_cast<long long>(need / 1024) + 2048) + "K";
    for (const char* name : {"m.bmp", "m.png"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> arguments = capture;
        arguments.insert(arguments.end(), {"--memory", memory, "-o", dir / name});
        const Outcome outcome = RunTool(arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const bool png = std::string(name) == "m.png";
        EXPECT_NE(outcome.out.find(png ? "way=streamed" : "way=tiled"), std::string::npos)
            << outcome.out;
        unlink((dir / name).c_str());
    }
}

// The PNG and the compressed TIFF, encoded in bands on the workers (or on one thread), decode to
// the pixels of the same capture written as an uncompressed BMP by the host's own writer, in
// memory and assembled on disk; pngcheck and tiffinfo find nothing wrong where they exist.
TEST_F(ZelCaptureCommand, EncodedInBandsDecodesToTheCapturedPixels) {
    const std::vector<std::string> capture = {"--viewer",     "300x200",    "--max-pbuffer",
                                              "170x130",      "--size",     "1500x2300",
                                              "--background", "0.2,0.5,0.9"};
    std::vector<std::string> reference = capture;
    reference.insert(reference.end(), {"-o", dir / "reference.bmp"});
    Outcome made = RunTool(reference);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    DecodedPicture expected;
    ASSERT_TRUE(DecodePicture(dir / "reference.bmp", expected));
    const struct {
        std::vector<std::string> way;
        const char* name;
    } cases[] = {
        {{}, "memory.png"},
        {{"--threads", "1"}, "one-thread.png"},
        {{"--stream"}, "disk.png"},
        {{"--stream", "--threads", "1"}, "disk-one-thread.png"},
        {{"--tiff-compression", "deflate"}, "memory-deflate.tif"},
        {{"--stream", "--tiff-compression", "deflate"}, "disk-deflate.tif"},
        {{"--stream", "--tiff-compression", "zstd"}, "disk-zstd.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = capture;
        arguments.insert(arguments.end(), c.way.begin(), c.way.end());
        arguments.insert(arguments.end(), {"-o", dir / c.name});
        Outcome outcome = RunTool(arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        DecodedPicture actual;
        ASSERT_TRUE(DecodePicture(dir / c.name, actual));
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
        EXPECT_TRUE(actual.pixels == expected.pixels) << "the decoded pixels differ";
        const bool png = OutputKindOf(c.name) == OutputKind::Png;
        const std::string checker = png ? "pngcheck" : "tiffinfo -D";
        if (std::system(
                ("command -v " + checker.substr(0, checker.find(' ')) + " > /dev/null").c_str()) ==
            0) {
            EXPECT_EQ(std::system((checker + " " + dir / c.name + " > /dev/null 2>&1").c_str()), 0);
        }
        unlink((dir / c.name).c_str());
    }
}

// A run of the command whose progress bar goes into a pipe, started and followed until the bar
// shows a share.
class ProgressingRun {
public:
    explicit ProgressingRun(const std::vector<std::string>& arguments) {
        int errPipe[2];
        if (pipe(errPipe) != 0)
            return;
        _child = fork();
        if (_child == 0) {
            dup2(errPipe[1], STDERR_FILENO);
            close(errPipe[0]);
            std::freopen("/dev/null", "w", stdout);
            const struct rlimit noCore = {0, 0}; // faults end it without a core file
            setrlimit(RLIMIT_CORE, &noCore);
            std::vector<std::string> all = {ZELCAPTURE_PATH, "--viewer", "200x134",
                                            "--progress=always"};
            all.insert(all.end(), arguments.begin(), arguments.end());
            ExecProgram(all);
        }
        close(errPipe[1]);
        _err = errPipe[0];
    }
    ~ProgressingRun() {
        CloseProgress();
        if (_child > 0)
            Wait();
    }

    // Reads what the run has written (waiting for at least one byte); false once the pipe is
    // closed. Progress lines come at each tenth, the first before the first tile is drawn;
    // anything else on standard error (a failing start) is kept in Lines() rather than taken
    // for progress.
    bool ReadSome() {
        char buffer[256];
        const ssize_t bytes = _err >= 0 ? read(_err, buffer, sizeof buffer) : 0;
        for (ssize_t i = 0; i < bytes; ++i) {
            _lines += buffer[i];
            _line += buffer[i];
            if (buffer[i] != '\n')
                continue;
            const std::size_t at = _line.find('%');
            if (at != std::string::npos && at >= 3)
                _shown = std::max(_shown, std::atoi(&_line[at - 3]));
            _line.clear();
        }
        return bytes > 0;
    }
    // Reads until the bar shows at least percent; false when the run ended first.
    bool WaitForProgress(int percent) {
        while (_shown < percent && ReadSome()) {
        }
        return _shown >= percent;
    }
    // The largest share the bar has shown; -1 before the first.
    int Shown() const { return _shown; }
    int Descriptor() const { return _err; }
    void Signal(int signalNumber) { kill(_child, signalNumber); }
    // Closes the reading end: the run's later progress goes into a closed pipe.
    void CloseProgress() {
        if (_err >= 0)
            close(_err);
        _err = -1;
    }
    // The run's wait status.
    int Wait() {
        int status = 0;
        waitpid(_child, &status, 0);
        _child = -1;
        return status;
    }
    const std::string& Lines() const { return _lines; }

private:
    pid_t _child = -1;
    int _err = -1;
    int _shown = -1;
    std::string _line;
    std::string _lines;
};

// SIGINT while tiles are drawn, or while the picture assembled on disk is encoded, leaves
// nothing: no output, no staging folder, no picture's pixels, no tile folder the run made.
TEST_F(ZelCaptureCommand, InterruptedRunLeavesNothing) {
    const struct {
        std::vector<std::string> arguments;
        int percent; // the signal comes once the bar shows at least this
    } cases[] = {
        {{"--size", "3000x2010", "--max-pbuffer", "64x64", "-o", dir / "big.png"}, 1},
        {{"--size", "3000x2010", "--max-pbuffer", "64x64", "--tiles-to", dir.Path()}, 1},
        {{"--size", "3000x2010", "--max-pbuffer", "64x64", "--tiles-to", dir / "made"}, 1},
        {{"--size", "3000x2010", "--max-pbuffer", "64x64", "--stream", "-o", dir / "big.png"}, 1},
        // The assembly is the second half of the bar (a TIFF is encoded from the canvas after the
        // capture; a PNG is encoded while it is drawn, as the case above interrupts it).
        {{"--size", "3000x9000", "--stream", "-o", dir / "big.tif"}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back() + " at " + std::to_string(c.percent) + "%");
        ProgressingRun run(c.arguments);
        EXPECT_TRUE(run.WaitForProgress(c.percent)) << run.Lines();
        run.Signal(SIGINT);
        EXPECT_TRUE(WIFSIGNALED(run.Wait())) << run.Lines();
        const std::vector<std::string> left = SortedFiles(dir);
        EXPECT_TRUE(left.empty()) << "left behind: " << left[0];
    }
}

// Every signal whose default action ends the process ends a streamed run as it would have,
// leaving nothing; SIGPIPE (the progress bar's reader gone) and SIGXFSZ (see the write failures)
// are ignored. The runs go at the same time, each in a folder of its own.
TEST_F(ZelCaptureCommand, EverySignalThatEndsARunLeavesNothing) {
    const int signals[] = {SIGTERM,  SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGXCPU,  SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT,
                           SIGRTMIN, SIGRTMAX,  SIGTRAP, SIGSYS,  SIGILL,  SIGSEGV,
                           SIGBUS,   SIGFPE,    SIGABRT, SIGPIPE};
    const int count = static_cast<int>(sizeof signals / sizeof signals[0]);
    std::vector<std::unique_ptr<ProgressingRun>> runs;
    for (int i = 0; i < count; ++i) {
        const std::string folder = dir / std::to_string(i);
        mkdir(folder.c_str(), 0700);
        runs.push_back(std::make_unique<ProgressingRun>(
            std::vector<std::string>{"--size", "3000x2010", "--max-pbuffer", "64x64", "--stream",
                                     "-o", folder + "/big.png"}));
    }
    // Each run gets its signal as soon as its bar shows progress, whichever comes first.
    std::vector<bool> sent(count, false);
    for (int pending = count; pending > 0;) {
        std::vector<pollfd> ready;
        std::vector<int> which;
        for (int i = 0; i < count; ++i) {
            if (!sent[i]) {
                ready.push_back({runs[i]->Descriptor(), POLLIN, 0});
                which.push_back(i);
            }
        }
        ASSERT_GT(poll(ready.data(), ready.size(), 120000), 0) << "no run shows progress";
        for (std::size_t k = 0; k < ready.size(); ++k) {
            const int i = which[k];
            if (!ready[k].revents || (runs[i]->ReadSome() && runs[i]->Shown() < 1))
                continue;
            SCOPED_TRACE(std::string("signal ") + strsignal(signals[i]));
            EXPECT_GE(runs[i]->Shown(), 1) << runs[i]->Lines();
            if (signals[i] == SIGPIPE)
                runs[i]->CloseProgress(); // its later progress goes into a closed pipe
            else
                runs[i]->Signal(signals[i]);
            sent[i] = true;
            --pending;
        }
    }
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(std::string("signal ") + strsignal(signals[i]));
        const int status = runs[i]->Wait();
        const std::vector<std::string> left = NamesIn(dir / std::to_string(i));
        if (signals[i] == SIGPIPE) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == ExitOk) << status;
            EXPECT_EQ(left, std::vector<std::string>{"big.png"});
            unlink((dir / std::to_string(i) + "/big.png").c_str());
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signals[i]) << status;
            EXPECT_TRUE(left.empty()) << "left behind: " << left[0];
        }
        rmdir((dir / std::to_string(i)).c_str());
    }
}

// A file system of its own, small: a tmpfs mounted in a mount namespace of this test process
// (which needs root); otherwise a folder on the test machine's disk.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& path, const char* size) : _path(path) {
        mkdir(path.c_str(), 0700);
        const std::string options = std::string("size=") + size;
        _mounted = unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (_mounted)
            umount2(_path.c_str(), MNT_DETACH);
        rmdir(_path.c_str());
    }
    bool Mounted() const { return _mounted; }

private:
    std::string _path;
    bool _mounted = false;
};

// A streamed run killed outright (SIGKILL, as the out-of-memory killer ends it) while it encodes
// leaves what it could not remove; the next run beside it removes that and has the room: on a
// file system that holds one picture's pixels but not two, it writes its picture and leaves
// only that.
TEST_F(ZelCaptureCommand, KilledRunsFilesGoWithTheNextRun) {
    SmallFileSystem small(dir / "small", "80m"); // the pixels are 48 MB
    if (!small.Mounted())
        std::fprintf(stderr, "no tmpfs of its own (not root): the kill and the next run are "
                             "checked on the disk\n");
    const std::string folder = dir / "small";
    const std::vector<std::string> arguments = {"--size", "2000x6000", "--stream", "-o",
                                                folder + "/big.png"};
    {
        // Killed while it draws and encodes the rows drawn.
        ProgressingRun run(arguments);
        EXPECT_TRUE(run.WaitForProgress(20)) << run.Lines();
        run.Signal(SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(run.Wait()));
    }
    Outcome next = RunTool(
        {"--viewer", "200x134", "--size", "2000x6000", "--stream", "-o", folder + "/big.png"});
    EXPECT_EQ(next.exitCode, ExitOk) << next.err;
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"big.png"});
    unlink((folder + "/big.png").c_str());
}

#endif

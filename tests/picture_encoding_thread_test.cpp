// Pictures encoded in bands on worker threads: the PNG's bands joined into one zlib stream and
// the TIFF's strips compressed apart decode, through libpng and libtiff, to the very pixels the
// encoder was given, for sizes that split into bands oddly (one row, fewer rows than workers, a
// short last band, more bands than the workers hold at once); a read that fails mid-picture
// fails the file with the reader's reason.
#include "PictureEncoder.h"
#include "PngBands.h"
#include "support/PngDecode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tiffio.h>
#include <vector>

using namespace ZelCapture;

namespace {

// A picture bottom row first, smooth in parts and noisy in others, so that rows take both
// filters.
std::vector<unsigned char> MakePixels(int width, int height, int channels) {
    std::vector<unsigned char> pixels(std::size_t(width) * height * channels);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                noise = noise * 1103515245u + 12345u;
                const bool smooth = (y / 3 + x / 5) % 2 == 0;
                pixels[(std::size_t(y) * width + x) * channels + c] =
                    static_cast<unsigned char>(smooth ? x * 3 + y * 7 + c * 50 : (noise >> 16));
            }
    return pixels;
}

// Rows of a picture in memory; reads from failFrom on fail.
class TestRows : public PictureRows {
public:
    TestRows(const std::vector<unsigned char>& pixels, int width, int channels, int failFrom)
        : _pixels(pixels), _rowBytes(std::size_t(width) * channels), _failFrom(failFrom) {}
    const unsigned char* Rows(int first, int count, std::vector<unsigned char>& scratch) override {
        if (first + count > _failFrom)
            return nullptr;
        // Through scratch, as a reader from a file gives them.
        scratch.assign(_pixels.begin() + first * _rowBytes,
                       _pixels.begin() + (first + count) * _rowBytes);
        return scratch.data();
    }
    std::string Failure() const override { return "test rows unreadable"; }

private:
    const std::vector<unsigned char>& _pixels;
    std::size_t _rowBytes;
    int _failFrom;
};

// Decodes a TIFF into rows bottom row first; false when libtiff refuses it.
bool DecodeTiff(const std::string& path, int& width, int& height, int& channels,
                std::vector<unsigned char>& pixels) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return false;
    std::uint32_t w = 0, h = 0;
    std::uint16_t samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    width = int(w);
    height = int(h);
    channels = samples;
    const std::size_t rowBytes = std::size_t(w) * samples;
    pixels.assign(rowBytes * h, 0);
    bool ok = true;
    for (std::uint32_t row = 0; ok && row < h; ++row)
        ok = TIFFReadScanline(tiff, &pixels[(h - 1 - row) * rowBytes], row, 0) == 1;
    TIFFClose(tiff);
    return ok;
}

// Whether a checking tool is installed.
bool HasTool(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

// Runs a checker on path: its exit status and its output.
int Check(const std::string& command, std::string& output) {
    output.clear();
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return pclose(pipe);
}

// Encodes pixels into path as kind; false (with error) when the encoder fails.
bool Encode(const std::string& path, OutputKind kind, int width, int height, int channels,
            const std::vector<unsigned char>& pixels, const EncodeSettings& settings,
            std::string& error, int failFrom = 1 << 30) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    TestRows rows(pixels, width, channels, failFrom);
    PictureResolution resolution;
    resolution.xMillimetres = resolution.yMillimetres = 0.25f;
    const ZelRefHost::PixelFormat format = channels == 1   ? ZelRefHost::PixelFormat::Grey
                                           : channels == 3 ? ZelRefHost::PixelFormat::Rgb
                                                           : ZelRefHost::PixelFormat::Rgba;
    const bool ok = EncodePicture(kind, file, width, height, format, resolution, settings, rows,
                                  nullptr, error);
    return std::fclose(file) == 0 && ok;
}

// Sizes that split oddly into bands of bandRows rows with threads workers.
struct BandCase {
    int width, height, channels, bandRows, threads;
};
const BandCase kBandCases[] = {
    {1, 1, 4, 1, 4},    // one pixel, more workers than bands
    {7, 1, 3, 1, 8},    // one row
    {5, 3, 1, 1, 8},    // fewer rows than workers
    {33, 17, 4, 3, 4},  // a short last band
    {64, 64, 3, 1, 16}, // more bands than the workers hold at once
    {31, 40, 1, 7, 1},  // one thread
    {1, 50, 4, 1, 3},   // one pixel a row
    {200, 9, 4, 0, 4},  // the encoder's own band: one band
};

} // namespace

TEST(PictureEncoding, PngBandsDecodeToThePixels) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const bool pngcheck = HasTool("pngcheck");
    for (const BandCase& c : kBandCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                     std::to_string(c.channels) + " bands of " + std::to_string(c.bandRows) +
                     " rows, " + std::to_string(c.threads) + " threads");
        const std::vector<unsigned char> pixels = MakePixels(c.width, c.height, c.channels);
        EncodeSettings settings;
        settings.threads = c.threads;
        settings.bandBytes = std::uint64_t(c.bandRows) * c.width * c.channels;
        const std::string path = dir / "picture.png";
        std::string error;
        ASSERT_TRUE(
            Encode(path, OutputKind::Png, c.width, c.height, c.channels, pixels, settings, error))
            << error;
        int width = 0, height = 0, channels = 0;
        std::vector<unsigned char> decoded;
        ASSERT_TRUE(DecodePng(path, width, height, channels, decoded));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(channels, c.channels);
        EXPECT_TRUE(decoded == pixels) << "the decoded pixels differ";
        std::string output;
        if (pngcheck) {
            EXPECT_EQ(Check("pngcheck " + path, output), 0) << output;
        }
    }
}

TEST(PictureEncoding, TiffStripsDecodeToThePixelsCompressedOrNot) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const bool tiffinfo = HasTool("tiffinfo");
    for (TiffCompression compression :
         {TiffCompression::None, TiffCompression::Deflate, TiffCompression::Zstd}) {
        if (!TiffCompressionAvailable(compression))
            continue;
        for (const BandCase& c : kBandCases) {
            SCOPED_TRACE(std::to_string(int(compression)) + ": " + std::to_string(c.width) + "x" +
                         std::to_string(c.height) + "x" + std::to_string(c.channels) + ", " +
                         std::to_string(c.threads) + " threads");
            const std::vector<unsigned char> pixels = MakePixels(c.width, c.height, c.channels);
            EncodeSettings settings;
            settings.threads = c.threads;
            settings.tiffCompression = compression;
            settings.bandBytes = std::uint64_t(c.bandRows) * c.width * c.channels;
            const std::string path = dir / "picture.tif";
            std::string error;
            ASSERT_TRUE(Encode(path, OutputKind::Tiff, c.width, c.height, c.channels, pixels,
                               settings, error))
                << error;
            int width = 0, height = 0, channels = 0;
            std::vector<unsigned char> decoded;
            ASSERT_TRUE(DecodeTiff(path, width, height, channels, decoded));
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_EQ(channels, c.channels);
            EXPECT_TRUE(decoded == pixels) << "the decoded pixels differ";
            std::string output;
            if (tiffinfo) {
                EXPECT_EQ(Check("tiffinfo -D " + path, output), 0) << output;
                EXPECT_EQ(output.find("rror"), std::string::npos) << output;
            }
        }
    }
}

TEST(PictureEncoding, AFailedReadFailsTheFileWithItsReason) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::vector<unsigned char> pixels = MakePixels(16, 40, 4);
    for (OutputKind kind : {OutputKind::Png, OutputKind::Tiff, OutputKind::Bmp}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::to_string(int(kind)) + ", " + std::to_string(threads) + " threads");
            EncodeSettings settings;
            settings.threads = threads;
            settings.tiffCompression = TiffCompression::Deflate;
            settings.bandBytes = 16 * 4 * 3;
            std::string error;
            EXPECT_FALSE(Encode(dir / "broken", kind, 16, 40, 4, pixels, settings, error, 20));
            EXPECT_EQ(error, "test rows unreadable");
        }
    }
}

// The reference host's pixel images: creation, format changes, cuts, zooms and BMP files.
#include "host/ZelPixelImage.h"
#include "host/ZelString.h"
#include "host/ZelSystem.h"
#include "refhost/BmpFile.h"
#include "refhost/RefAtomicFile.h"
#include "support/PixelBytes.h"
#include "support/PlantedLink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks image operations by building small pictures with known bytes, running one operation and
// comparing the result with an independently known answer. Images are held by a smart pointer that
// gives up its reference through Release, so a picture is let go even when an assertion leaves the
// test early. Helpers fill pictures with seeded noise or with their own coordinates; cuts are
// compared pixel by pixel with the source, and filtered zooms with a slow double-precision model.
// File tests write a picture, then read it back or alter its raw header bytes first. Their fixture
// notes the paths handed out and removes the files after each test.
struct ReleaseImage {
    void operator()(ZelPixelImage* image) const {
        if (image)
            image->Release();
    }
};
using ImageRef = std::unique_ptr<ZelPixelImage, ReleaseImage>;

// The pointer is non-null even when the picture could not be made: such an image exists and
// answers ZelPixelImageNotCreated as its format. Functions that return an image report failure by
// null instead.
ImageRef MakeImage(int width, int height, ZelPixelImageFormat format) {
    return ImageRef(new ZelPixelImage(width, height, format));
}

// Pixel (x, y), x from the left and y from the bottom.
const unsigned char* At(const ZelPixelImage& image, int x, int y) {
    // Rows follow each other without padding, so the row length comes from the image's own width.
    // In an 8 pixel wide RGB image, pixel (2, 1) starts at byte (1 * 8 + 2) * 3 = 30. Nothing
    // checks the range: x and y must lie inside the image.
    int width = 0, height = 0;
    image.GetSize(width, height);
    return image.GetPixelsToRead() +
           (static_cast<std::size_t>(y) * width + x) * static_cast<std::size_t>(PixelBytes(image));
}

// The same seed gives the same bytes in every run, because the sequence of std::mt19937 is fixed
// by the standard. The size must be usable, as the pixel pointer is written through unchecked.
ImageRef RandomImage(int width, int height, ZelPixelImageFormat format, unsigned seed) {
    ImageRef image = MakeImage(width, height, format);
    std::mt19937 random(seed);
    unsigned char* pixels = image->GetPixelsToModify();
    const std::size_t bytes =
        static_cast<std::size_t>(width) * height * static_cast<std::size_t>(PixelBytes(format));
    for (std::size_t i = 0; i < bytes; ++i)
        pixels[i] = static_cast<unsigned char>(random());
    return image;
}

// Pixel (x, y) holds x in its first channel and y in the last.
ImageRef CoordinateImage(int width, int height, ZelPixelImageFormat format) {
    ImageRef image = MakeImage(width, height, format);
    const int channels = PixelBytes(format);
    unsigned char* pixels = image->GetPixelsToModify();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * channels;
            // Clears the channels between the first and the last, so the whole pixel is determined
            // by its coordinates.
            std::memset(p, 0, channels);
            p[0] = static_cast<unsigned char>(x);
            // With one channel the first and last byte are the same one, so x is written again; y
            // would replace it. Coordinates are told apart only below 256, where they fit a byte.
            p[channels - 1] = static_cast<unsigned char>(channels == 1 ? x : y);
        }
    return image;
}

// Size and format are compared first, and the && stops there on a difference, so memcmp runs only
// over two buffers of equal length. The pixel sizes in millimetres take no part in the comparison.
bool SameBytes(const ZelPixelImage& a, const ZelPixelImage& b) {
    int aw = 0, ah = 0, bw = 0, bh = 0;
    a.GetSize(aw, ah);
    b.GetSize(bw, bh);
    return aw == bw && ah == bh && a.GetFormat() == b.GetFormat() &&
           std::memcmp(a.GetPixelsToRead(), b.GetPixelsToRead(),
                       static_cast<std::size_t>(aw) * ah * PixelBytes(a)) == 0;
}

// The process id keeps test processes running at the same time off each other's files. The name is
// joined on directly, so the temporary directory has to end with its separator.
std::string TempPath(const std::string& name) {
    return std::string(ZelGetTempDirectory()) + "pixel_image_test_" + std::to_string(getpid()) +
           "_" + name;
}

// A file that cannot be opened gives an empty vector, just as an empty file does. Callers that
// index into the result need to check its size first.
std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        unsigned char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}

// Returns void because ASSERT_NE can only be used in a function that returns nothing. When the
// file cannot be opened it leaves this helper alone; the calling test carries on.
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The data pointer of an empty vector may be null, so it is not handed to fwrite. Opening with
    // "wb" has already made the empty file that one malformed case needs.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

// A refused file gives a null pointer, so callers test the reference itself, not the format.
ImageRef ReadBmp(const std::string& path) {
    return ImageRef(ZelPixelImage::CreateFromFile(ZelString(path.c_str()), ZelReadOnly, 0));
}

// Writes the lowest byte first, as BMP headers store numbers, whatever the machine's own order.
// Exactly four bytes change, so a write at a 16-bit field also replaces the two bytes after it.
// The vector must already reach at + 4.
void Put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The top byte is widened to unsigned before the shift by 24, since a value of 128 or more would
// run into the sign bit of an int. The lower three shifts fit an int.
std::uint32_t Get32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// --- creation --------------------------------------------------------------------------------

TEST(PixelImageCreation, UnusableSizesAnswerNotCreated) {
    // Both sides must be checked on their own: -5 x -5 multiplies to a harmless looking 25.
    const int sizes[][2] = {{0, 4}, {4, 0}, {-1, 4}, {4, -7}, {0, 0}, {-5, -5}};
    for (const auto& size : sizes) {
        ImageRef image = MakeImage(size[0], size[1], ZelPixelImageRGBA32);
        EXPECT_EQ(image->GetFormat(), ZelPixelImageNotCreated) << size[0] << "x" << size[1];
        EXPECT_EQ(image->GetPixelsToRead(), nullptr);
        // Wrapping the answer in ImageRef releases an image that comes back against expectation,
        // so a failing check does not leak as well.
        EXPECT_EQ(ImageRef(image->Duplicate()), nullptr);
        EXPECT_EQ(ImageRef(image->CreateZoomedImage(2, 2, 1)), nullptr);
        EXPECT_EQ(ImageRef(image->CreateSubImage(0, 0, 1, 1)), nullptr);
        EXPECT_EQ(image->ChangeFormat(ZelPixelImageRGB24), 0);
    }
}

TEST(PixelImageCreation, TooLargeForMemoryAnswersNotCreated) {
    // 2^31 x 2^31 x 4 bytes wraps to 0 in 32 bits and in 64 bits exceeds any address space.
    ImageRef image = MakeImage(0x7FFFFFFF, 0x7FFFFFFF, ZelPixelImageRGBA32);
    EXPECT_EQ(image->GetFormat(), ZelPixelImageNotCreated);
}

TEST(PixelImageCreation, NewImageHasDefaultsAndZeroedPixels) {
    // An odd width shows that rows in memory are not padded: 7 pixels of 3 bytes are 21 bytes a
    // row, 63 in all, and exactly those 63 are checked for zero below.
    ImageRef image = MakeImage(7, 3, ZelPixelImageRGB24);
    int width = 0, height = 0;
    image->GetSize(width, height);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(image->GetFormat(), ZelPixelImageRGB24);
    EXPECT_FLOAT_EQ(image->GetXPixelSize(), 0.278f);
    EXPECT_FLOAT_EQ(image->GetYPixelSize(), 0.278f);
    const unsigned char* pixels = image->GetPixelsToRead();
    EXPECT_TRUE(std::all_of(pixels, pixels + 7 * 3 * 3, [](unsigned char v) { return v == 0; }));
    EXPECT_TRUE(image->IsAKindOf(ZelPixelImage::ClassName()));
    EXPECT_TRUE(image->IsAKindOf(ZelBaseUnknown::ClassName()));
    EXPECT_FALSE(image->IsAKindOf("ZelViewer"));
}

TEST(PixelImageCreation, CallerBytesAreUsedAndFreedAsChosen) {
    unsigned char kept[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    {
        // The inner scope destroys the image before the array is looked at again, so the check
        // after it shows both that the write went into the caller's bytes and that they outlive
        // the image.
        ImageRef image(new ZelPixelImage(2, 2, ZelPixelImageRGB24, kept, ZelDeallocateNever));
        EXPECT_EQ(image->GetPixelsToRead(), kept);
        image->GetPixelsToModify()[0] = 99;
    }
    EXPECT_EQ(kept[0], 99); // still ours, not freed

    // Leak and mismatch checks of the sanitizer run catch a wrong release here.
    ImageRef deleted(
        new ZelPixelImage(3, 1, ZelPixelImageL8, new unsigned char[3], ZelDeallocateDelete));
    EXPECT_EQ(deleted->GetFormat(), ZelPixelImageL8);
    // The way of freeing has to match the allocation: new[] goes with ZelDeallocateDelete, malloc
    // with ZelDeallocateFree. The four bytes are one RGBA pixel.
    ImageRef freed(new ZelPixelImage(
        1, 1, ZelPixelImageRGBA32, static_cast<unsigned char*>(std::malloc(4)), ZelDeallocateFree));
    EXPECT_EQ(freed->GetFormat(), ZelPixelImageRGBA32);
    // Handed-over bytes of an image that cannot be made are released all the same.
    ImageRef refused(
        new ZelPixelImage(0, 1, ZelPixelImageL8, new unsigned char[3], ZelDeallocateDelete));
    EXPECT_EQ(refused->GetFormat(), ZelPixelImageNotCreated);
    // A null buffer is refused; the image does not fall back to allocating pixels of its own.
    ImageRef noBytes(new ZelPixelImage(2, 2, ZelPixelImageL8, nullptr, ZelDeallocateNever));
    EXPECT_EQ(noBytes->GetFormat(), ZelPixelImageNotCreated);
}

TEST(PixelImageCreation, DuplicateIsAnIndependentCopy) {
    ImageRef image = RandomImage(5, 4, ZelPixelImageRGBA32, 1);
    // Differs from the default of 0.278, so the copy can only hold it if Duplicate carried it
    // over.
    image->SetXPixelSize(0.5f);
    ImageRef copy(image->Duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(SameBytes(*image, *copy));
    EXPECT_NE(copy->GetPixelsToRead(), image->GetPixelsToRead());
    EXPECT_FLOAT_EQ(copy->GetXPixelSize(), 0.5f);
    // Flipping all bits changes the byte whatever its random value was, so the two images must
    // differ unless they share their pixels.
    copy->GetPixelsToModify()[0] ^= 0xFF;
    EXPECT_FALSE(SameBytes(*image, *copy));
}

// --- format changes --------------------------------------------------------------------------

TEST(PixelImageFormat, ToGreyUsesIntegerLuminanceWeights) {
    // The greys are 0.299 red + 0.587 green + 0.114 blue, rounded to the nearest whole number.
    // Pure green gives 149.685 and so 150, where cutting off would give 149; (200, 100, 50) gives
    // 59.8 + 58.7 + 5.7 = 124.2 and so 124. White must stay 255, so the integer weights may not
    // lose anything in sum.
    struct Case {
        unsigned char rgb[3];
        unsigned char grey;
    } cases[] = {{{255, 0, 0}, 76},      {{0, 255, 0}, 150},   {{0, 0, 255}, 29},
                 {{255, 255, 255}, 255}, {{0, 0, 0}, 0},       {{10, 20, 30}, 18},
                 {{128, 128, 128}, 128}, {{200, 100, 50}, 124}};
    const int count = static_cast<int>(std::size(cases));
    ImageRef rgb = MakeImage(count, 1, ZelPixelImageRGB24);
    ImageRef rgba = MakeImage(count, 1, ZelPixelImageRGBA32);
    for (int i = 0; i < count; ++i) {
        std::memcpy(rgb->GetPixelsToModify() + 3 * i, cases[i].rgb, 3);
        std::memcpy(rgba->GetPixelsToModify() + 4 * i, cases[i].rgb, 3);
        // Alpha runs from 0 to 210 over the cases, yet both images must give the same greys: it
        // must not enter the luminance.
        rgba->GetPixelsToModify()[4 * i + 3] = static_cast<unsigned char>(i * 30);
    }
    ASSERT_EQ(rgb->ChangeFormat(ZelPixelImageL8), 1);
    ASSERT_EQ(rgba->ChangeFormat(ZelPixelImageL8), 1);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(rgb->GetPixelsToRead()[i], cases[i].grey) << "case " << i;
        EXPECT_EQ(rgba->GetPixelsToRead()[i], cases[i].grey) << "case " << i;
    }
    int width = 0, height = 0;
    rgb->GetSize(width, height);
    EXPECT_EQ(width, count);
    EXPECT_EQ(height, 1);
}

TEST(PixelImageFormat, ColourChangesKeepChannelsAndSetAlpha) {
    ImageRef rgb = RandomImage(3, 2, ZelPixelImageRGB24, 2);
    // ChangeFormat alters the image in place, so a copy is needed to compare with afterwards.
    ImageRef original(rgb->Duplicate());
    ASSERT_EQ(rgb->ChangeFormat(ZelPixelImageRGBA32), 1);
    EXPECT_EQ(rgb->GetFormat(), ZelPixelImageRGBA32);
    // The six pixels of 3 x 2 lie at steps of 4 bytes after the change and 3 before it.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(
            std::memcmp(rgb->GetPixelsToRead() + 4 * i, original->GetPixelsToRead() + 3 * i, 3), 0);
        EXPECT_EQ(rgb->GetPixelsToRead()[4 * i + 3], 255);
    }
    // Dropping the alpha that was just added must give back the first bytes exactly, so the way
    // there and back loses nothing.
    ASSERT_EQ(rgb->ChangeFormat(ZelPixelImageRGB24), 1);
    EXPECT_TRUE(SameBytes(*rgb, *original));
    EXPECT_EQ(rgb->ChangeFormat(ZelPixelImageRGB24), 1); // same format: nothing to do

    ImageRef grey = RandomImage(2, 2, ZelPixelImageL8, 3);
    ASSERT_EQ(grey->ChangeFormat(ZelPixelImageRGBA32), 1);
    const unsigned char* p = grey->GetPixelsToRead();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[4 * i], p[4 * i + 1]);
        EXPECT_EQ(p[4 * i], p[4 * i + 2]);
        EXPECT_EQ(p[4 * i + 3], 255);
    }
    // A refused change answers 0 and leaves the image in the format it had.
    EXPECT_EQ(grey->ChangeFormat(ZelPixelImageNotCreated), 0);
    EXPECT_EQ(grey->GetFormat(), ZelPixelImageRGBA32);
}

TEST(PixelImageFormat, ChangeOverCallerBytesLeavesThemAlone) {
    unsigned char bytes[2 * 3] = {10, 20, 30, 40, 50, 60};
    ImageRef image(new ZelPixelImage(2, 1, ZelPixelImageRGB24, bytes, ZelDeallocateNever));
    // Two RGBA pixels need 8 bytes and the caller's array has 6, so the result must move to a
    // buffer of the image's own. Its byte 4 is the red of the second pixel, byte 3 of the source:
    // 40.
    ASSERT_EQ(image->ChangeFormat(ZelPixelImageRGBA32), 1);
    EXPECT_NE(image->GetPixelsToRead(), bytes);
    EXPECT_EQ(image->GetPixelsToRead()[4], 40);
    EXPECT_EQ(bytes[3], 40);
}

// --- cuts ------------------------------------------------------------------------------------

struct CutCase {
    // The first corner belongs to the cut and the second does not. When made is false no image
    // comes back and the last four numbers are not read.
    int x0, y0, x1, y1;
    bool made;
    int left, bottom, width, height; // the part of the image the cut shows
};

TEST(PixelImageCut, HalfOpenRectanglesClippedToTheImage) {
    const CutCase cases[] = {
        {0, 0, 8, 6, true, 0, 0, 8, 6},     // whole image
        {2, 1, 5, 4, true, 2, 1, 3, 3},     // inside
        {7, 5, 8, 6, true, 7, 5, 1, 1},     // top-right pixel
        {0, 0, 1, 1, true, 0, 0, 1, 1},     // bottom-left pixel
        {-3, -2, 2, 3, true, 0, 0, 2, 3},   // over the bottom-left corner
        {6, 4, 20, 30, true, 6, 4, 2, 2},   // over the top-right corner
        {-5, -5, 50, 50, true, 0, 0, 8, 6}, // around the whole image
        {8, 0, 10, 6, false, 0, 0, 0, 0},   // right of the image
        {0, 6, 8, 9, false, 0, 0, 0, 0},    // above it
        {-4, 0, 0, 6, false, 0, 0, 0, 0},   // left of it
        {3, 3, 3, 5, false, 0, 0, 0, 0},    // empty width
        {3, 3, 5, 3, false, 0, 0, 0, 0},    // empty height
        {5, 3, 2, 4, false, 0, 0, 0, 0},    // reversed
    };
    for (ZelPixelImageFormat format : {ZelPixelImageL8, ZelPixelImageRGB24, ZelPixelImageRGBA32}) {
        // Each pixel carries its own position, so a cut shifted by one column shows in the first
        // channel. A shift by one row shows in the last channel of the colour formats; the grey
        // picture stores x alone.
        ImageRef image = CoordinateImage(8, 6, format);
        image->SetYPixelSize(0.1f);
        for (const CutCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << " cut (" << c.x0 << ", "
                                            << c.y0 << ", " << c.x1 << ", " << c.y1 << ")");
            ImageRef cut(image->CreateSubImage(c.x0, c.y0, c.x1, c.y1));
            ASSERT_EQ(cut != nullptr, c.made);
            // The rectangles that show nothing of the image have passed their whole check here,
            // and there is no cut to look into.
            if (!cut)
                continue;
            int width = 0, height = 0;
            cut->GetSize(width, height);
            ASSERT_EQ(width, c.width);
            ASSERT_EQ(height, c.height);
            EXPECT_EQ(cut->GetFormat(), format);
            EXPECT_FLOAT_EQ(cut->GetYPixelSize(), 0.1f);
            // Compares from the clipped corner, not from the one asked for. For (-3, -2, 2, 3) the
            // cut's pixel (0, 0) is the image's (0, 0), and 2 x 3 pixels remain.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(std::memcmp(At(*cut, x, y), At(*image, c.left + x, c.bottom + y),
                                          PixelBytes(format)),
                              0);
        }
    }
}

// --- zoom ------------------------------------------------------------------------------------

// Straightforward double-precision resampling: the area each target pixel covers when shrinking,
// bilinear between pixel centres when enlarging, one axis after the other.
std::vector<double> ReferenceAxis(const std::vector<double>& in, int n, int m, int stride,
                                  int lines, bool alongRows) {
    // in: `lines` lines of n samples; out: `lines` lines of m samples (layout by alongRows).
    std::vector<double> out(static_cast<std::size_t>(lines) * m * stride);
    auto index = [&](int line, int i, int count) {
        return alongRows ? (static_cast<std::size_t>(line) * count + i) * stride
                         : (static_cast<std::size_t>(i) * lines + line) * stride;
    };
    for (int line = 0; line < lines; ++line)
        for (int d = 0; d < m; ++d)
            for (int c = 0; c < stride; ++c) {
                double value = 0.0;
                // Equal sizes take the bilinear branch, where x comes out as d and f as 0, so the
                // samples are copied unchanged.
                if (m < n) {
                    // The target sample covers the source from a to b, and each source sample
                    // counts by the length it shares with that stretch. From 12 to 5, target 1
                    // covers 2.4 to 4.8: samples 2, 3 and 4 weigh 0.6, 1 and 0.8. The test i < n
                    // keeps a rounded-up b from reading past the line.
                    const double a = double(d) * n / m, b = double(d + 1) * n / m;
                    for (int i = int(a); i < n && i < b; ++i)
                        value += (std::min(b, i + 1.0) - std::max(a, double(i))) *
                                 in[index(line, i, n) + c];
                    // The weights add up to the covered length, 2.4 in that example, so the
                    // division makes the sum a mean.
                    value /= b - a;
                } else {
                    // Maps the centre of the target sample into the source. From 12 to 36, target
                    // 0 falls on -0.33 and target 35 on 11.33; the clamp moves them to 0 and 11,
                    // so the border repeats the outermost sample.
                    double x = (d + 0.5) * n / m - 0.5;
                    x = std::clamp(x, 0.0, n - 1.0);
                    const int i0 = int(x);
                    // On the last sample there is no right neighbour, so it stands in for itself.
                    // A line of a single sample works the same way.
                    const int i1 = std::min(i0 + 1, n - 1);
                    const double f = x - i0;
                    value = (1 - f) * in[index(line, i0, n) + c] + f * in[index(line, i1, n) + c];
                }
                out[index(line, d, m) + c] = value;
            }
    return out;
}

std::vector<double> ReferenceZoom(const ZelPixelImage& image, int width, int height) {
    int sw = 0, sh = 0;
    image.GetSize(sw, sh);
    const int channels = PixelBytes(image);
    std::vector<double> source(image.GetPixelsToRead(),
                               image.GetPixelsToRead() +
                                   static_cast<std::size_t>(sw) * sh * channels);
    // The first pass changes the width over the sh source rows, the second the height over the new
    // number of columns. The values between them stay unrounded doubles, so rounding does not add
    // up across the passes. Swapping the passes would need their line counts swapped too.
    std::vector<double> rows = ReferenceAxis(source, sw, width, channels, sh, true);
    return ReferenceAxis(rows, sh, height, channels, width, false);
}

TEST(PixelImageZoom, FilteredZoomMatchesAreaAndBilinearReference) {
    // Source width and height, then target width and height. Some pairs shrink one axis while
    // enlarging the other (7 x 5 to 16 x 3, 30 x 20 to 7 x 50), one keeps its width, and others
    // start from or end in a single pixel.
    const int sizes[][4] = {{12, 9, 5, 4},   {12, 9, 36, 27},  {7, 5, 16, 3},
                            {30, 20, 7, 50}, {5, 5, 1, 1},     {1, 1, 6, 4},
                            {9, 1, 20, 1},   {64, 48, 63, 47}, {3, 7, 3, 21}};
    for (ZelPixelImageFormat format : {ZelPixelImageL8, ZelPixelImageRGB24, ZelPixelImageRGBA32})
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << "format " << format << " " << s[0] << "x" << s[1]
                                            << " -> " << s[2] << "x" << s[3]);
            ImageRef image = RandomImage(s[0], s[1], format, 11 + s[2]);
            ImageRef zoomed(image->CreateZoomedImage(s[2], s[3], 1));
            ASSERT_NE(zoomed, nullptr);
            int width = 0, height = 0;
            zoomed->GetSize(width, height);
            ASSERT_EQ(width, s[2]);
            ASSERT_EQ(height, s[3]);
            ASSERT_EQ(zoomed->GetFormat(), format);
            const std::vector<double> expected = ReferenceZoom(*image, s[2], s[3]);
            const unsigned char* got = zoomed->GetPixelsToRead();
            // The expected values are not rounded, so rounding to bytes alone accounts for up to
            // 0.5 of the difference. The limit of one level leaves the rest for the zoom's own
            // arithmetic.
            double worst = 0.0;
            for (std::size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::fabs(expected[i] - got[i]));
            EXPECT_LE(worst, 1.0);
        }
}

TEST(PixelImageZoom, ConstantImagesStayConstant) {
    // Going from 40 to 17 or 13 gives uneven weights, which still have to add up to exactly one.
    const int targets[][2] = {{1, 1}, {3, 2}, {17, 13}, {100, 7}, {40, 40}};
    for (ZelPixelImageFormat format : {ZelPixelImageL8, ZelPixelImageRGB24, ZelPixelImageRGBA32}) {
        ImageRef image = MakeImage(40, 40, format);
        // Values at the edges of the range: 255 would wrap or drop if the weights summed to a
        // little more or less than one, and 1 could vanish. Grey uses the first byte, RGB the
        // first three.
        const unsigned char colour[4] = {255, 1, 137, 254};
        for (int i = 0; i < 1600; ++i)
            std::memcpy(image->GetPixelsToModify() + i * PixelBytes(format), colour,
                        PixelBytes(format));
        for (const auto& t : targets) {
            ImageRef zoomed(image->CreateZoomedImage(t[0], t[1], 1));
            ASSERT_NE(zoomed, nullptr);
            for (int i = 0; i < t[0] * t[1]; ++i)
                ASSERT_EQ(std::memcmp(zoomed->GetPixelsToRead() + i * PixelBytes(format), colour,
                                      PixelBytes(format)),
                          0)
                    << "format " << format << " to " << t[0] << "x" << t[1] << " pixel " << i;
        }
    }
}

TEST(PixelImageZoom, CheckerAveragesToItsMean) {
    ImageRef checker = MakeImage(2, 2, ZelPixelImageL8);
    unsigned char* p = checker->GetPixelsToModify();
    p[0] = 0, p[1] = 255, p[2] = 255, p[3] = 0;
    ImageRef one(checker->CreateZoomedImage(1, 1, 1));
    ASSERT_NE(one, nullptr);
    // The mean lies between two byte values, so the tolerance accepts 127 as well as 128.
    EXPECT_NEAR(one->GetPixelsToRead()[0], 127.5, 0.5);

    // A 1-pixel checker of 8 x 8 halved: every target pixel averages two black and two white.
    ImageRef fine = MakeImage(8, 8, ZelPixelImageRGB24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            std::memset(fine->GetPixelsToModify() + (y * 8 + x) * 3, (x + y) % 2 ? 200 : 100, 3);
    ImageRef half(fine->CreateZoomedImage(4, 4, 1));
    ASSERT_NE(half, nullptr);
    for (int i = 0; i < 4 * 4 * 3; ++i)
        EXPECT_EQ(half->GetPixelsToRead()[i], 150);
}

TEST(PixelImageZoom, BilinearRampIsMonotoneAndExactAtSampleCentres) {
    // The ramp rises as 3 * x * x, which ends at 3 * 64 = 192 for the ninth sample and so still
    // fits a byte; a longer ramp would wrap and no longer be monotone.
    const int n = 9, factor = 3;
    ImageRef ramp = MakeImage(n, 2, ZelPixelImageL8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < n; ++x)
            ramp->GetPixelsToModify()[y * n + x] = static_cast<unsigned char>(x * x * 3);
    ImageRef up(ramp->CreateZoomedImage(n * factor, 2 * factor, 1));
    ASSERT_NE(up, nullptr);
    for (int y = 0; y < 2 * factor; ++y) {
        for (int x = 1; x < n * factor; ++x)
            EXPECT_LE(*At(*up, x - 1, y), *At(*up, x, y)) << x << ", " << y;
        // Target centre factor * i + 1 lies on source centre i for an odd factor.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(*At(*up, factor * i + 1, y), i * i * 3) << i;
    }
}

TEST(PixelImageZoom, NearestPicksCoveringPixel) {
    ImageRef image = CoordinateImage(4, 3, ZelPixelImageRGBA32);
    // A last argument of 0 picks whole source pixels, where 1 filters. At double size each source
    // pixel becomes a block of 2 x 2, hence the halved coordinates in the comparison.
    ImageRef up(image->CreateZoomedImage(8, 6, 0));
    ASSERT_NE(up, nullptr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(std::memcmp(At(*up, x, y), At(*image, x / 2, y / 2), 4), 0);
    // Only the width is halved. The second target column has its centre at 1.5 * 2 = 3, so it
    // takes source column 3.
    ImageRef down(image->CreateZoomedImage(2, 3, 0));
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(At(*down, 0, 0)[0], 1); // centre 0.5 of 2 maps to source x 1
    EXPECT_EQ(At(*down, 1, 2)[0], 3);
}

TEST(PixelImageZoom, UnusableTargetSizesGiveNull) {
    ImageRef image = MakeImage(4, 4, ZelPixelImageRGB24);
    EXPECT_EQ(ImageRef(image->CreateZoomedImage(0, 4, 1)), nullptr);
    EXPECT_EQ(ImageRef(image->CreateZoomedImage(4, -1, 1)), nullptr);
    // The sizes are positive but their product cannot be allocated. The zoom then answers null,
    // where the constructor would leave an image that is not created.
    EXPECT_EQ(ImageRef(image->CreateZoomedImage(0x7FFFFFFF, 0x7FFFFFFF, 1)), nullptr);
}

// --- BMP files -------------------------------------------------------------------------------

class BmpFileTest : public testing::Test {
protected:
    // Runs after a failed assertion too. A path may be listed twice or its file may never have
    // been written; remove then fails and its answer is ignored.
    void TearDown() override {
        for (const std::string& path : _paths)
            std::remove(path.c_str());
    }
    // Asking for the same name again gives the same path, so a test can reach a file written
    // earlier under that name. Tests reuse names freely because each write replaces the file.
    std::string Path(const std::string& name) {
        _paths.push_back(TempPath(name));
        return _paths.back();
    }
    // A valid file of the format's own kind, as bytes.
    std::vector<unsigned char> ValidFile(ZelPixelImageFormat format, int width, int height) {
        // Each call overwrites the same valid.bmp, and only the returned bytes keep earlier files
        // apart.
        ImageRef image = RandomImage(width, height, format, 5);
        const std::string path = Path("valid.bmp");
        EXPECT_EQ(WriteBMPPixelImage(image.get(), path.c_str(), 0), 1);
        return ReadFileBytes(path);
    }

private:
    std::vector<std::string> _paths;
};

TEST_F(BmpFileTest, RoundTripsAreBitExactWithPaddedRows) {
    // In 24 bits these widths need every possible padding: 5 pixels are 15 bytes and 1 of padding,
    // 2 are 6 and 2, 1 is 3 and 1, 3 are 9 and 3. An 8-bit row pads differently, and a 32-bit row
    // not at all.
    const int widths[] = {1, 2, 3, 5, 6, 7};
    const struct {
        ZelPixelImageFormat format;
        int bits;
    } kinds[] = {{ZelPixelImageL8, 8}, {ZelPixelImageRGB24, 24}, {ZelPixelImageRGBA32, 32}};
    for (const auto& kind : kinds)
        for (int width : widths) {
            SCOPED_TRACE(testing::Message() << "format " << kind.format << " width " << width);
            ImageRef image = RandomImage(width, 3, kind.format, 100 + width);
            image->SetXPixelSize(0.25f);
            const std::string path = Path("round.bmp");
            ASSERT_EQ(WriteBMPPixelImage(image.get(), path.c_str(), 0), 1);
            const std::vector<unsigned char> bytes = ReadFileBytes(path);
            // The file header of 14 bytes and the info header of 40 must be there before the
            // fields below are read.
            ASSERT_GE(bytes.size(), 54u);
            EXPECT_EQ(bytes[28], kind.bits);
            // Rounds the row up to whole groups of 32 bits: 5 pixels of 24 bits are 120 bits, (120
            // + 31) / 32 = 4 groups, 16 bytes.
            const std::uint32_t rowBytes = (width * kind.bits + 31) / 32 * 4;
            // The start of the pixels is taken from the file because headers and palette differ
            // between the formats.
            EXPECT_EQ(bytes.size(), Get32(bytes, 10) + rowBytes * 3);
            EXPECT_EQ(Get32(bytes, 2), bytes.size());
            ImageRef back = ReadBmp(path);
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(SameBytes(*image, *back));
            // The file holds whole pixels per metre, so a size need not come back exactly: 0.278
            // mm is 3597.12 per metre, stored as a whole number. The height of a pixel was not set
            // and is the default.
            EXPECT_NEAR(back->GetXPixelSize(), 0.25f, 1e-3);
            EXPECT_NEAR(back->GetYPixelSize(), 0.278f, 1e-3);
        }
}

TEST_F(BmpFileTest, RowsAreStoredBottomUpInBlueGreenRedOrder) {
    ImageRef image = MakeImage(1, 2, ZelPixelImageRGB24);
    const unsigned char pixels[] = {1, 2, 3, 4, 5, 6}; // bottom row, then top row
    std::memcpy(image->GetPixelsToModify(), pixels, 6);
    const std::string path = Path("order.bmp");
    ASSERT_EQ(WriteBMPPixelImage(image.get(), path.c_str(), 0), 1);
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 54u + 2 * 4);
    EXPECT_GT(static_cast<std::int32_t>(Get32(bytes, 22)), 0); // bottom-up
    // The file's rows read 3, 2, 1, padding, then 6, 5, 4, padding: the bottom row comes first and
    // each pixel starts with its blue.
    const unsigned char* first = bytes.data() + 54;
    EXPECT_EQ(first[0], 3);
    EXPECT_EQ(first[2], 1);
    EXPECT_EQ(first[4], 6); // second row after 4 bytes: 3 pixel bytes and 1 of padding
}

TEST_F(BmpFileTest, TopDownAndForeignVariantsRead) {
    // Top-down rows: a negative height.
    std::vector<unsigned char> bytes = ValidFile(ZelPixelImageRGB24, 3, 2);
    // Path gives the name ValidFile has just written. The picture has to be read now, since the
    // later ValidFile call in this test replaces that file.
    ImageRef expected = ReadBmp(Path("valid.bmp"));
    std::vector<unsigned char> flipped = bytes;
    Put32(flipped, 22, static_cast<std::uint32_t>(-2));
    // Three RGB pixels are 9 bytes, padded to 12.
    const std::uint32_t offset = Get32(bytes, 10), row = 12;
    // The two rows change places to match the negative height, so the picture shown stays the
    // same. Copying from the untouched bytes matters: within one buffer the first copy would
    // destroy the row the second one needs.
    std::memcpy(flipped.data() + offset, bytes.data() + offset + row, row);
    std::memcpy(flipped.data() + offset + row, bytes.data() + offset, row);
    const std::string path = Path("variant.bmp");
    WriteFileBytes(path, flipped);
    ImageRef topDown = ReadBmp(path);
    ASSERT_NE(topDown, nullptr);
    EXPECT_TRUE(SameBytes(*expected, *topDown));

    // A plain 32-bit file whose fourth bytes are all zero is opaque.
    std::vector<unsigned char> plain(54 + 4, 0);
    plain[0] = 'B', plain[1] = 'M';
    // In order: the file size of 54 + 4 bytes, the start of the pixels, the info header's size,
    // and a width and height of 1.
    Put32(plain, 2, 58), Put32(plain, 10, 54), Put32(plain, 14, 40), Put32(plain, 18, 1),
        Put32(plain, 22, 1);
    plain[26] = 1, plain[28] = 32;
    // Stored as blue, green, red, so the image must read 10, 20, 30, and the zero fourth byte must
    // become 255.
    plain[54] = 30, plain[55] = 20, plain[56] = 10;
    WriteFileBytes(path, plain);
    ImageRef opaque = ReadBmp(path);
    ASSERT_NE(opaque, nullptr);
    ASSERT_EQ(opaque->GetFormat(), ZelPixelImageRGBA32);
    const unsigned char rgba[] = {10, 20, 30, 255};
    EXPECT_EQ(std::memcmp(opaque->GetPixelsToRead(), rgba, 4), 0);

    // An 8-bit file with a coloured palette reads as RGB.
    std::vector<unsigned char> indexed = ValidFile(ZelPixelImageL8, 2, 1);
    // The palette has 256 entries of 4 bytes from byte 54, so the first pixel's index is at 54 +
    // 1024 = 1078. Byte 2 of its entry is red; flipping its top bit moves it 128 away from green
    // and blue, and the entry is no longer a grey.
    indexed[54 + 4 * indexed[54 + 1024] + 2] ^= 0x80; // recolour the first pixel's entry
    WriteFileBytes(path, indexed);
    ImageRef colour = ReadBmp(path);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetFormat(), ZelPixelImageRGB24);
}

TEST_F(BmpFileTest, MalformedFilesGiveNull) {
    const std::vector<unsigned char> grey = ValidFile(ZelPixelImageL8, 5, 3);
    const std::vector<unsigned char> rgb = ValidFile(ZelPixelImageRGB24, 5, 3);
    const std::vector<unsigned char> rgba = ValidFile(ZelPixelImageRGBA32, 5, 3);
    struct Case {
        const char* what;
        const std::vector<unsigned char>* base;
        // As 0 already means the whole file, a size of 1 stands for the empty one.
        std::size_t size; // kept bytes (0: all)
        std::size_t at;   // 32-bit field to overwrite (0: none)
        std::uint32_t value;
    };
    const std::uint32_t kNegative = static_cast<std::uint32_t>(-3);
    // The 0x40000001 width takes 4 * 0x40000001 bytes a row, which wraps to 4 in 32 bits and would
    // look like a tiny file. Height 0x80000000 is the lowest 32-bit number, whose negation does
    // not fit the type. With a palette cut to one entry only index 0 stays valid.
    const Case cases[] = {
        {"empty file", &rgb, 1, 0, 0},
        {"truncated file header", &rgb, 10, 0, 0},
        {"truncated info header", &rgb, 40, 0, 0},
        {"truncated pixels", &rgb, rgb.size() - 1, 0, 0},
        {"truncated palette", &grey, 54 + 500, 0, 0},
        {"truncated 8-bit pixels", &grey, grey.size() - 2, 0, 0},
        {"truncated 32-bit pixels", &rgba, rgba.size() - 4, 0, 0},
        {"bad magic", &rgb, 0, 0, 0x12345678},
        {"bit count 16", &rgb, 0, 28, 16},
        {"bit count 1", &rgb, 0, 28, 1},
        {"bit count 0", &rgb, 0, 28, 0},
        {"zero planes", &rgb, 0, 26, 0},
        {"run-length compression", &grey, 0, 30, 1},
        {"huge width", &rgb, 0, 18, 0x7FFFFFFF},
        {"huge height", &rgb, 0, 22, 0x7FFFFFFF},
        {"huge top-down height", &rgb, 0, 22, 0x80000001},
        {"lowest height", &rgb, 0, 22, 0x80000000},
        {"width times height wraps in 32 bits", &rgba, 0, 18, 0x40000001},
        {"negative width", &rgb, 0, 18, kNegative},
        {"zero width", &rgb, 0, 18, 0},
        {"zero height", &rgb, 0, 22, 0},
        {"pixel offset past the end", &rgb, 0, 10, 0xFFFFFFF0},
        {"pixel offset inside the header", &rgb, 0, 10, 20},
        {"header size past the end", &rgb, 0, 14, 0x7FFFFFFF},
        {"header size too small", &rgb, 0, 14, 12},
        {"palette larger than 256", &grey, 0, 46, 257},
        {"palette index beyond a short palette", &grey, 0, 46, 1},
        {"bit fields of half bytes", &rgba, 0, 54, 0x0FF00000},
        {"bit fields sharing a byte", &rgba, 0, 58, 0x00FF0000},
    };
    const std::string path = Path("malformed.bmp");
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = *c.base;
        if (c.size)
            bytes.resize(c.size == 1 ? 0 : c.size);
        // A value without a position marks the bad magic case: it only says that the first byte is
        // to be spoiled and is not written itself. No case combines a kept size with a field, so a
        // write does not land past a shortened file.
        if (c.at)
            Put32(bytes, c.at, c.value);
        else if (c.value)
            bytes[0] = 'X';
        WriteFileBytes(path, bytes);
        EXPECT_EQ(ReadBmp(path), nullptr) << c.what;
    }
    // Taken from TempPath, not Path, as there is no file to remove afterwards.
    EXPECT_EQ(ReadBmp(TempPath("missing.bmp")), nullptr);
    EXPECT_EQ(ReadBmp("/tmp"), nullptr) << "a folder";
}

TEST_F(BmpFileTest, UnwritableImagesAndPathsFail) {
    // This image exists but holds no pixels, a different case from the null pointer. The
    // two-channel one is a proper image whose format the writer refuses.
    ImageRef unusable = MakeImage(0, 3, ZelPixelImageRGB24);
    ImageRef twoChannel = MakeImage(2, 2, ZelPixelImageLA16);
    ImageRef good = MakeImage(2, 2, ZelPixelImageRGB24);
    const std::string path = Path("unwritable.bmp");
    EXPECT_EQ(WriteBMPPixelImage(nullptr, path.c_str(), 0), 0);
    EXPECT_EQ(WriteBMPPixelImage(unusable.get(), path.c_str(), 0), 0);
    EXPECT_EQ(WriteBMPPixelImage(twoChannel.get(), path.c_str(), 0), 0);
    EXPECT_EQ(WriteBMPPixelImage(good.get(), "/nonexistent-directory/x.bmp", 0), 0);
    EXPECT_EQ(WriteBMPPixelImage(good.get(), nullptr, 0), 0);
}

// A file row of 4 GiB (2^30 pixels of four bytes) does not fit a 32-bit build's sizes: the
// writer refuses it rather than allocate a wrapped, tiny row and encode past its end.
TEST(BmpFileRows, RowLargerThanTheAddressSpaceIsRefused) {
    // Where sizes have 64 bits the row fits, and the writer would go on to read 4 GiB out of the
    // four bytes below.
    if (sizeof(std::size_t) > 4)
        GTEST_SKIP() << "a 64-bit build's sizes hold the row";
    TempDir dir("zel-bmp-rows-");
    std::FILE* stream = std::fopen((dir / "rows.bmp").c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    const unsigned char pixels[4] = {1, 2, 3, 4};
    // Cleared first, so that ENOMEM afterwards can only come from this call.
    errno = 0;
    EXPECT_FALSE(RefWriteBmpRows(stream, pixels, 1 << 30, 1, ZelRefHost::PixelFormat::Rgba));
    EXPECT_EQ(errno, ENOMEM);
    std::fclose(stream);
}

// A BMP file is written under a temporary name and renamed into place: a link at the final name
// is replaced, never followed, and a temporary file swapped for a link before the rename (the
// hook acts in that moment) fails the write without touching the link's target.
TEST(BmpFileLinks, LinksAreReplacedOrRefusedButNeverWrittenThrough) {
#if defined(_WIN32)
    GTEST_SKIP() << "no symbolic links on Windows";
#endif
    TempDir dir("zel-bmp-links-");
    const std::string target = dir / "target";
    // Has to be set before the hook runs, as the link it plants is to point at this file.
    PlantedLinkTarget() = target;
    WriteFileBytes(target, {'k', 'e', 'e', 'p'});
    ImageRef image = RandomImage(4, 3, ZelPixelImageRGB24, 9);

    const std::string linked = dir / "linked.bmp";
    ASSERT_EQ(symlink(target.c_str(), linked.c_str()), 0);
    EXPECT_EQ(WriteBMPPixelImage(image.get(), linked.c_str(), 0), 1);
    struct stat info;
    // lstat looks at the name itself; stat would follow a link that was still there and report its
    // regular target.
    ASSERT_EQ(lstat(linked.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by the file";
    ImageRef back = ReadBmp(linked);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back->GetPixelsToRead(), image->GetPixelsToRead(), 4 * 3 * 3), 0);

    RefAtomicFile::SetBeforeRenameHook(PlantLinkAtTemporaryName);
    const std::string swapped = dir / "swapped.bmp";
    EXPECT_EQ(WriteBMPPixelImage(image.get(), swapped.c_str(), 0), 0);
    // The hook is shared by all writes of the process, so it is taken out again before anything
    // else is written. The check before it is an EXPECT, which does not leave the test with the
    // hook still set.
    RefAtomicFile::SetBeforeRenameHook(nullptr);
    EXPECT_NE(access(swapped.c_str(), F_OK), 0) << "nothing renamed into place";
    // Covers both writes at once: neither the link at the final name nor the one planted at the
    // temporary name let picture bytes through.
    EXPECT_EQ(ReadFileBytes(target), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));

    // Only the two files and the planted link (not ours, so left) remain.
    std::vector<std::string> names = dir.Files();
    std::sort(names.begin(), names.end());
    // Asserted, not just expected, because the names are indexed next. Sorting gives them a known
    // order, which a folder listing does not promise.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "linked.bmp");
    // Finding the text at position 0 means the name starts with it; what follows the prefix is
    // left open.
    EXPECT_EQ(names[1].rfind("swapped.bmp.tmp-", 0), 0u) << names[1];
    EXPECT_EQ(names[2], "target");
}

} // namespace

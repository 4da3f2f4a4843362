// The reference host's typed pixel formats: the host's format numbers through the type and back,
// the numbers that name no format, and the agreement of both sides' bytes per pixel.
#include "capture/PixelFormats.h"
#include "refhost/BmpFile.h"
#include "refhost/PixelFormat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace {

using ZelRefHost::PixelFormat;

struct FormatCase {
    ZelPixelImageFormat host;
    PixelFormat format;
    int bytes;
    bool alpha;
    bool colour;
};
const FormatCase kFormats[] = {
    {ZelPixelImageL8, PixelFormat::Grey, 1, false, false},
    {ZelPixelImageLA16, PixelFormat::GreyAlpha, 2, true, false},
    {ZelPixelImageRGB24, PixelFormat::Rgb, 3, false, true},
    {ZelPixelImageRGBA32, PixelFormat::Rgba, 4, true, true},
};

TEST(PixelFormat, HostNumbersThroughTheTypeAndBack) {
    for (const FormatCase& c : kFormats) {
        // Another format to start from, so that the one checked is the conversion's answer.
        PixelFormat format = c.format == PixelFormat::Rgba ? PixelFormat::Grey : PixelFormat::Rgba;
        ASSERT_TRUE(ZelRefHost::PixelFormatOf(c.host, format)) << c.host;
        EXPECT_EQ(format, c.format) << c.host;
        EXPECT_EQ(ZelRefHost::HostFormat(format), c.host) << c.host;
        EXPECT_EQ(ZelRefHost::BytesPerPixel(format), c.bytes) << c.host;
        EXPECT_EQ(ZelRefHost::HasAlpha(format), c.alpha) << c.host;
        EXPECT_EQ(ZelRefHost::HasColour(format), c.colour) << c.host;
    }
}

TEST(PixelFormat, NumbersNamingNoFormatAreRefused) {
    for (const int number : {int(ZelPixelImageNotCreated), 4, 6, -1, 255}) {
        PixelFormat format = PixelFormat::Rgb;
        EXPECT_FALSE(ZelRefHost::PixelFormatOf(number, format)) << number;
        EXPECT_EQ(format, PixelFormat::Rgb) << "left untouched for " << number;
    }
}

// The library counts the bytes of the formats a capture makes on its own side of the layering:
// both counts must agree, and the one the library does not make counts as none there.
TEST(PixelFormat, LibraryAndHostCountTheSameBytes) {
    for (const FormatCase& c : kFormats) {
        const int library = ZelMMediaCapture::FormatBytesPerPixel(c.host);
        EXPECT_EQ(library, c.format == PixelFormat::GreyAlpha ? 0 : c.bytes) << c.host;
    }
}

// A BMP file holds grey, RGB and RGBA: grey with alpha is refused before anything is written.
TEST(PixelFormat, BmpRefusesGreyWithAlpha) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    errno = 0;
    EXPECT_FALSE(RefWriteBmpHeaders(stream, 4, 3, PixelFormat::GreyAlpha, 0.25f, 0.25f));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(std::ftell(stream), 0L);
    EXPECT_TRUE(RefWriteBmpHeaders(stream, 4, 3, PixelFormat::Grey, 0.25f, 0.25f));
    EXPECT_GT(std::ftell(stream), 0L);
    std::fclose(stream);
}

} // namespace

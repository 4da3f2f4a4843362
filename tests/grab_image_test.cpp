// The grab image record and its RGB / RGBA conversion: the default record, data ownership and
// deep copies, the colour map, row padding, byte order, records without pixels, buffers shorter
// than type and size call for, sizes too large for the output, and the images made from the last
// bitmap.
#include "grab/CaptureLayout.h"
#include "grab/GrabState.h"
#include "grab/ScreenCapture.h"
#include "grab/ZelMMediaXGrabImage.h"
#include "host/ZelPixelImage.h"
#include "support/GrabDesktop.h"
#include "win32/VirtualDesktop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using ZelMMediaGrab::ConvertToRGB;
using ZelMMediaGrab::ConvertToRGBA;

// Takes a copy, so the bytes compared stay valid whatever later happens to the record's buffer. A
// record that reports a null pointer gives an empty vector, whatever size came with it.
std::vector<unsigned char> Bytes(const ZelMMediaXGrabImage& record) {
    unsigned char* data = nullptr;
    int size = record.GetData(data);
    return data == nullptr ? std::vector<unsigned char>()
                           : std::vector<unsigned char>(data, data + size);
}

// Leaves the type alone and so relies on true colour being the default. Size and bytes are set
// separately and nothing here makes them agree, which the tests of short buffers and huge sizes
// depend on.
ZelMMediaXGrabImage TrueColor(int width, int height, const std::vector<unsigned char>& bytes) {
    ZelMMediaXGrabImage record;
    record.SetSize(width, height);
    record.SetData(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return record;
}

TEST(GrabImageRecord, DefaultRecord) {
    ZelMMediaXGrabImage record;
    EXPECT_EQ(record.GetType(), XGrabTrueColor);
    EXPECT_EQ(record.GetWidth(), -1);
    EXPECT_EQ(record.GetHeight(), -1);
    // Starts as a non-null address, so the null check below proves that GetData writes its output
    // even for a record without data.
    unsigned char* data = reinterpret_cast<unsigned char*>(&record);
    EXPECT_EQ(record.GetData(data), 0);
    EXPECT_EQ(data, nullptr);
    unsigned char marker = 0;
    unsigned char *red = &marker, *green = &marker, *blue = &marker;
    EXPECT_EQ(record.GetColorMap(red, green, blue), 0);
    EXPECT_EQ(red, &marker); // outputs untouched
    // Converting it reads nothing: -1 x -1 is no pixels, not one.
    EXPECT_EQ(ConvertToRGBA(record), nullptr);
    EXPECT_EQ(ConvertToRGB(record), nullptr);
}

TEST(GrabImageRecord, SetDataCopiesAndIgnoresEmptyInput) {
    std::vector<unsigned char> source = {1, 2, 3, 4};
    ZelMMediaXGrabImage record;
    record.SetData(source.data(), 4);
    source[0] = 99; // the caller keeps its own buffer
    EXPECT_EQ(Bytes(record), (std::vector<unsigned char>{1, 2, 3, 4}));
    // A null pointer with a size and a valid pointer with size 0 are both ignored: neither clears
    // the four bytes stored before.
    record.SetData(nullptr, 4);
    record.SetData(source.data(), 0);
    EXPECT_EQ(Bytes(record), (std::vector<unsigned char>{1, 2, 3, 4}));
    // The size is independent of the data: 6 x 7 is accepted although only four bytes are stored.
    record.SetSize(6, 7);
    int width = 0, height = 0;
    record.GetSize(width, height);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 7);
}

TEST(GrabImageRecord, CopiesOwnTheirBuffers) {
    ZelMMediaXGrabImage original = TrueColor(1, 1, {10, 20, 30, 0});
    // The type has to be colour-mapped for GetColorMap to hand out the tables that are compared in
    // the loop below.
    original.SetType(XGrabColorMapped);
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    red[5] = 50;
    original.SetColorMap(red, green, blue);
    // Held by pointer so that the copy can be destroyed in mid-test, while the original is still
    // there to be read.
    auto copy = std::make_unique<ZelMMediaXGrabImage>(original);
    ZelMMediaXGrabImage assigned;
    // Gives the target a buffer of its own first, so the assignment has to replace existing data
    // and not just fill an empty record.
    assigned.SetData("xyz", 3);
    assigned = original;
    assigned = assigned; // self-assignment keeps the data
    for (ZelMMediaXGrabImage* record : {copy.get(), &assigned}) {
        EXPECT_EQ(Bytes(*record), Bytes(original));
        unsigned char *r = nullptr, *g = nullptr, *b = nullptr, *mine = nullptr, *theirs = nullptr;
        record->GetData(mine);
        original.GetData(theirs);
        EXPECT_NE(mine, theirs);
        EXPECT_EQ(record->GetType(), XGrabColorMapped);
        ASSERT_EQ(record->GetColorMap(r, g, b), 1);
        EXPECT_EQ(r[5], 50);
    }
    // Each buffer has one owner: destroying the copy leaves the original whole.
    copy.reset();
    EXPECT_EQ(Bytes(original), (std::vector<unsigned char>{10, 20, 30, 0}));
}

TEST(GrabImageRecord, ColourMapFollowsTheType) {
    ZelMMediaXGrabImage record;
    unsigned char red[256], green[256], blue[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = static_cast<unsigned char>(i);
        green[i] = static_cast<unsigned char>(255 - i);
        blue[i] = static_cast<unsigned char>(i / 2);
    }
    record.SetColorMap(red, green, blue);
    EXPECT_EQ(record.GetType(), XGrabTrueColor); // not changed by SetColorMap
    record.SetType(XGrabColorMapped);
    unsigned char *r = nullptr, *g = nullptr, *b = nullptr;
    ASSERT_EQ(record.GetColorMap(r, g, b), 1);
    // The tables handed out must lie inside the record object itself, all 256 bytes of each. The
    // pointers are therefore good only as long as the record lives.
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(&record);
    const unsigned char* end = begin + sizeof(record);
    for (unsigned char* table : {r, g, b}) {
        EXPECT_TRUE(table >= begin && table + 256 <= end);
    }
    // Green runs downwards from 255 while red and blue start at 0, so a table returned in the
    // wrong position would not compare equal.
    EXPECT_EQ(std::memcmp(g, green, 256), 0);
    record.SetType(XGrabTrueColor);
    // The type alone decides whether the map is visible: the tables were set above, yet a
    // true-colour record reports none.
    EXPECT_EQ(record.GetColorMap(r, g, b), 0);
}

TEST(GrabImageConversion, ByteOrderAndAlpha) {
    // One pixel stored as blue 10, green 20, red 30, then a byte that pads the row to four. The
    // result is 30, 20, 10, 255: the alpha is set to opaque, not taken from the padding byte 0.
    ZelMMediaXGrabImage rgba = TrueColor(1, 1, {10, 20, 30, 0});
    unsigned char* out = ConvertToRGBA(rgba);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(rgba), (std::vector<unsigned char>{30, 20, 10, 255}));
    EXPECT_EQ(out, Bytes(rgba).empty() ? nullptr : out);
    // The conversion returns the record's own buffer, so the pointer is not a separate allocation
    // for the caller to free.
    unsigned char* data = nullptr;
    rgba.GetData(data);
    EXPECT_EQ(out, data);
    EXPECT_EQ(rgba.GetType(), XGrabTrueColor); // the tag stays

    // Needs a new record, because the conversion above has already replaced the bytes of the first
    // one.
    ZelMMediaXGrabImage rgb = TrueColor(1, 1, {10, 20, 30, 0});
    ASSERT_NE(ConvertToRGB(rgb), nullptr);
    EXPECT_EQ(Bytes(rgb), (std::vector<unsigned char>{30, 20, 10}));
}

TEST(GrabImageConversion, RowPaddingIsSkipped) {
    // 3 pixels: 9 bytes and 3 padding bytes per row; 4 pixels: 12 bytes, no padding.
    const struct {
        int width;
        // Three bytes a pixel, rounded up to a multiple of four: 1 pixel takes 3 bytes stored as
        // 4, and 5 pixels take 15 stored as 16.
        int rowBytes;
    } cases[] = {{3, 12}, {4, 12}, {1, 4}, {5, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const int height = 2;
        // The filler 0xEE (238) stays in the padding only. Pixel bytes reach at most 114 and alpha
        // is 255, so padding read as a pixel shows up in the comparison.
        std::vector<unsigned char> source(static_cast<std::size_t>(c.rowBytes) * height, 0xEE);
        std::vector<unsigned char> expected;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Gives each colour byte its own value, so a shift by one byte or one row is
                // noticed. Row 1, pixel 2 has b = 106: stored as 106, 107, 108 and expected as
                // 108, 107, 106, 255.
                unsigned char b = static_cast<unsigned char>(y * 100 + x * 3);
                unsigned char* p = &source[static_cast<std::size_t>(y) * c.rowBytes + x * 3];
                p[0] = b;
                p[1] = static_cast<unsigned char>(b + 1);
                p[2] = static_cast<unsigned char>(b + 2);
                expected.insert(expected.end(), {static_cast<unsigned char>(b + 2),
                                                 static_cast<unsigned char>(b + 1), b, 255});
            }
        }
        ZelMMediaXGrabImage record = TrueColor(c.width, height, source);
        ASSERT_NE(ConvertToRGBA(record), nullptr);
        EXPECT_EQ(Bytes(record), expected); // rows in source order, packed
    }
}

TEST(GrabImageConversion, ColourMappedRecord) {
    ZelMMediaXGrabImage record;
    record.SetType(XGrabColorMapped);
    record.SetSize(3, 1); // no row padding in colour-mapped data
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    red[7] = 70;
    green[7] = 71;
    blue[7] = 72;
    red[255] = 1;
    record.SetColorMap(red, green, blue);
    // Index 7 looks up 70, 71, 72; index 0 finds an unset entry and gives black; index 255 reaches
    // the last entry, where only red is 1. The tables are already separate by colour, so no byte
    // swap is involved.
    const unsigned char indexes[3] = {7, 0, 255};
    record.SetData(indexes, 3);
    // Copied before the first conversion, which overwrites the indexes in the record.
    ZelMMediaXGrabImage rgb = record;
    ASSERT_NE(ConvertToRGBA(record), nullptr);
    EXPECT_EQ(Bytes(record),
              (std::vector<unsigned char>{70, 71, 72, 255, 0, 0, 0, 255, 1, 0, 0, 255}));
    ASSERT_NE(ConvertToRGB(rgb), nullptr);
    EXPECT_EQ(Bytes(rgb), (std::vector<unsigned char>{70, 71, 72, 0, 0, 0, 1, 0, 0}));
}

TEST(GrabImageConversion, RecordWithoutPixelsKeepsItsData) {
    // Tries 0 x 5 and then 4 x 0: one zero dimension is enough. The result is the unchanged buffer
    // and not null, so a non-null return does not by itself mean that pixels were converted.
    for (int width : {0, 4}) {
        ZelMMediaXGrabImage record = TrueColor(width, width == 0 ? 5 : 0, {1, 2, 3});
        unsigned char* before = nullptr;
        record.GetData(before);
        EXPECT_EQ(ConvertToRGBA(record), before);
        EXPECT_EQ(Bytes(record), (std::vector<unsigned char>{1, 2, 3}));
    }
}

TEST(GrabImageConversion, ShortBuffersFailWithoutReadingPastThem) {
    // True colour 3 x 2 needs one padded row and the 9 pixel bytes of the last row: 21 bytes.
    ZelMMediaXGrabImage exact = TrueColor(3, 2, std::vector<unsigned char>(21, 5));
    EXPECT_NE(ConvertToRGB(exact), nullptr);
    ZelMMediaXGrabImage shortTrue = TrueColor(3, 2, std::vector<unsigned char>(20, 5));
    // One byte below the 21 needed. The failure must leave the record as it was, so the old bytes
    // can still be read afterwards.
    EXPECT_EQ(ConvertToRGBA(shortTrue), nullptr);
    EXPECT_EQ(Bytes(shortTrue).size(), 20u); // unchanged
    ZelMMediaXGrabImage noData;
    noData.SetSize(2, 2);
    EXPECT_EQ(ConvertToRGBA(noData), nullptr);

    ZelMMediaXGrabImage shortMapped;
    shortMapped.SetType(XGrabColorMapped);
    shortMapped.SetSize(4, 4);
    // 4 x 4 indexes need 16 bytes, one more than given. The temporary vector lives until the end
    // of this statement, which is enough because SetData copies.
    shortMapped.SetData(std::vector<unsigned char>(15, 1).data(), 15);
    EXPECT_EQ(ConvertToRGB(shortMapped), nullptr);
    EXPECT_EQ(Bytes(shortMapped).size(), 15u);
}

TEST(GrabImageConversion, HugeSizesFailCleanly) {
    // n x 4 does not fit the record's 32-bit size; the product itself would overflow an int.
    ZelMMediaXGrabImage record = TrueColor(100000, 100000, {1, 2, 3});
    EXPECT_EQ(ConvertToRGBA(record), nullptr);
    // The pixel count is about 4.6e18 here, and three bytes for each no longer fit a signed 64-bit
    // integer either.
    record.SetSize(INT_MAX, INT_MAX);
    EXPECT_EQ(ConvertToRGB(record), nullptr);
    record.SetType(XGrabColorMapped);
    // 70000 x 70000 is 4.9e9, so the pixel count alone exceeds 32 bits, even at one index byte per
    // pixel.
    record.SetSize(70000, 70000);
    EXPECT_EQ(ConvertToRGBA(record), nullptr);
    // The rule is one padded row plus the bare pixel bytes of the last, as in the 21 bytes for 3 x
    // 2. A single row is already 6442450941 bytes before padding, so the sum must be formed in 64
    // bits; hence the 3ull.
    EXPECT_EQ(ZelMMediaGrab::RecordBytesNeeded(false, INT_MAX, 2),
              ZelMMediaGrab::DibRowBytes(INT_MAX, 24) + 3ull * INT_MAX);
}

TEST(GrabImageFromLastBitmap, TwoImagesAreEqualAndIndependent) {
    VirtualDesktop::Reset();
    VirtualDesktop::PaintScreenPattern(9);
    ASSERT_EQ(ZelMMediaGrab::StoreLastBitmap(ZelMMediaGrab::CaptureScreenRect(RECT{5, 6, 45, 36})),
              1);
    ZelPixelImage* first = ZelMMediaGrab::MakePixelImageFromLastBitmap();
    ZelPixelImage* second = ZelMMediaGrab::MakePixelImageFromLastBitmap();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The captured rectangle runs from 5 to 45 and from 6 to 36, so it is 40 x 30 pixels of four
    // bytes: 4800 bytes.
    const std::size_t bytes = 40 * 30 * 4;
    // Saved before the first image is zeroed; if the two shared pixels, the second would no longer
    // match this copy.
    std::vector<unsigned char> before(second->GetPixelsToRead(), second->GetPixelsToRead() + bytes);
    EXPECT_EQ(std::memcmp(first->GetPixelsToRead(), before.data(), bytes), 0);
    std::memset(first->GetPixelsToModify(), 0, bytes);
    EXPECT_EQ(std::memcmp(second->GetPixelsToRead(), before.data(), bytes), 0);
    first->Release();
    second->Release();
    // Making images leaves the bitmap in the module state, so the test deletes it and then clears
    // the handle, lest a later test find a deleted one.
    DeleteObject(ZelMMediaGrab::ModuleState().lastBitmap);
    ZelMMediaGrab::ModuleState().lastBitmap = nullptr;
}

// The image converts the record straight into its pixels: the same bytes as the record's own
// conversion, for colour-mapped screens and true-colour ones.
TEST(GrabImageFromLastBitmap, EqualsTheRecordsConversionAtEveryDepth) {
    for (int bits : {8, 16, 24, 32}) {
        GrabDesktop::ResetScreen(64, 48, bits);
        VirtualDesktop::PaintScreenPattern(4);
        ASSERT_EQ(
            ZelMMediaGrab::StoreLastBitmap(ZelMMediaGrab::CaptureScreenRect(RECT{3, 2, 40, 31})),
            1);
        ZelMMediaXGrabImage* record = nullptr;
        ASSERT_EQ(ZelMMediaGrab::MakeGrabImageFromLastBitmap(record), 1);
        // Points into the record, so the record may be deleted only after the comparison with the
        // image.
        const unsigned char* converted = ConvertToRGBA(*record);
        ASSERT_NE(converted, nullptr);
        ZelPixelImage* image = ZelMMediaGrab::MakePixelImageFromLastBitmap();
        ASSERT_NE(image, nullptr);
        // 40 - 3 by 31 - 2 pixels. The odd width matters: 37 true-colour pixels take 111 bytes, so
        // each row of the record has a padding byte to skip.
        GrabDesktop::ExpectRgbaOfSize(image, 37, 29);
        EXPECT_EQ(std::memcmp(image->GetPixelsToRead(), converted, 37 * 29 * 4), 0)
            << bits << " bits per pixel";
        image->Release();
        delete record;
        // The handle is read from the module state, so it must be deleted before the state is
        // reset for the next depth.
        DeleteObject(ZelMMediaGrab::ModuleState().lastBitmap);
        ZelMMediaGrab::ResetModuleState();
    }
}

} // namespace

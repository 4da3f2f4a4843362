// The tile sink: the tiles of a capture placed where the picture assembled in memory has them.
// A picture put together from the sink's tiles (its background, each tile clipped to it, the
// cut, and the resampling when the cut differs from the request) is byte for byte the one the
// same capture assembles in memory, for plain and viewpoint-by-viewpoint layouts and every
// format; the capture with a sink holds no whole result.
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "refhost/RefViewer.h"
#include "support/HostRef.h"
#include "support/PixelBytes.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The picture as the sink's tiles build it, rows from the bottom.
struct SinkPicture {
    ZelMMediaTilePlace place;                             // of the last tile
    ZelPixelImageFormat format = ZelPixelImageNotCreated; // of the first tile
    int bytesPerPixel = 0;
    int tiles = 0;
    std::vector<unsigned char> pixels;

    static void Receive(void* context, ZelPixelImage* tile, const ZelMMediaTilePlace& place) {
        static_cast<SinkPicture*>(context)->Add(tile, place);
    }

    void Add(ZelPixelImage* tile, const ZelMMediaTilePlace& at) {
        const int b = PixelBytes(*tile);
        if (tiles++ == 0) {
            format = tile->GetFormat();
            bytesPerPixel = b;
            pixels.resize(std::size_t(at.pictureWidth) * at.pictureHeight * b);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = at.background[i % std::size_t(b)];
        }
        place = at;
        int tw = 0, th = 0;
        tile->GetSize(tw, th);
        const unsigned char* source = tile->GetPixelsToRead();
        for (int r = 0; r < th; ++r) {
            const int y = at.y + r;
            if (y < 0 || y >= at.pictureHeight)
                continue;
            for (int c = 0; c < tw; ++c) {
                const int x = at.x + c;
                if (x >= 0 && x < at.pictureWidth)
                    std::memcpy(&pixels[(std::size_t(y) * at.pictureWidth + x) * b],
                                source + (std::size_t(r) * tw + c) * b, std::size_t(b));
            }
        }
    }

    // The cut of the picture, resampled to width x height as the capture does; one reference
    // for the caller.
    ZelPixelImage* Result(int width, int height) const {
        HostRef<ZelPixelImage> whole(
            new ZelPixelImage(place.pictureWidth, place.pictureHeight, format));
        std::memcpy(whole->GetPixelsToModify(), pixels.data(), pixels.size());
        ZelPixelImage* cut =
            whole->CreateSubImage(place.cut[0], place.cut[1], place.cut[2], place.cut[3]);
        int cw = 0, ch = 0;
        cut->GetSize(cw, ch);
        if (cw == width && ch == height)
            return cut;
        ZelPixelImage* zoomed = cut->CreateZoomedImage(width, height, 1);
        cut->Release();
        return zoomed;
    }
};

struct SinkCase {
    RefLayout layout;
    int format; // the capture's image format setting
    int width;
    int height;
    bool firstViewport;
    const char* name;
};

void PrintTo(const SinkCase& c, std::ostream* out) {
    *out << c.name;
}

class TileSink : public testing::TestWithParam<SinkCase> {};

TEST_P(TileSink, TilesRebuildTheInMemoryPictureExactly) {
    const SinkCase& c = GetParam();
    ScopedEnv smallTiles("ZELREF_MAX_PBUFFER", "70x50");
    HostRef<RefViewer> viewer(RefViewer::Create(c.layout, 200, 120));
    ASSERT_TRUE(viewer);
    auto configure = [&](ZelMMediaCaptureViewer& capture) {
        capture.SetImageFormat(c.format);
        capture.SetBackgroundColor(0.2f, 0.4f, 0.6f);
        if (c.firstViewport)
            capture.SetCaptureViewerViewport(30, 20, 150, 100);
    };
    ZelMMediaCaptureViewer inMemory(viewer.get());
    configure(inMemory);
    HostRef<ZelPixelImage> expected(inMemory.GrabTiledViewer(c.width, c.height));
    ASSERT_TRUE(expected);

    SinkPicture picture;
    ZelMMediaCaptureViewer sunk(viewer.get());
    configure(sunk);
    sunk.SetTileSink(&SinkPicture::Receive, &picture);
    HostRef<ZelPixelImage> none(sunk.GrabTiledViewer(c.width, c.height));
    EXPECT_FALSE(none) << "a capture into a sink holds no whole result";
    ASSERT_GT(picture.tiles, 1);

    HostRef<ZelPixelImage> rebuilt(picture.Result(c.width, c.height));
    ASSERT_TRUE(rebuilt);
    int ew = 0, eh = 0, rw = 0, rh = 0;
    expected->GetSize(ew, eh);
    rebuilt->GetSize(rw, rh);
    ASSERT_EQ(rebuilt->GetFormat(), expected->GetFormat());
    ASSERT_EQ(rw, ew);
    ASSERT_EQ(rh, eh);
    const std::size_t bytes = std::size_t(ew) * eh * std::size_t(PixelBytes(expected->GetFormat()));
    EXPECT_EQ(std::memcmp(rebuilt->GetPixelsToRead(), expected->GetPixelsToRead(), bytes), 0);
}

const SinkCase kCases[] = {
    {RefLayout::Single, 1, 430, 260, false, "Single_Rgba"},
    {RefLayout::Single, 0, 430, 260, true, "Single_Grey_FirstViewport"},
    {RefLayout::SideBySide, 1, 430, 260, false, "SideBySide_Rgba"},
    {RefLayout::SideBySide, 2, 431, 259, false, "SideBySide_Rgb_Fractional"},
    {RefLayout::Grid2x2, 0, 400, 240, false, "Grid2x2_Grey"},
    {RefLayout::Overlay, 1, 400, 240, false, "Overlay_Rgba"},
    {RefLayout::TwoD, 2, 400, 240, false, "TwoD_Rgb"},
    {RefLayout::Stacked, 1, 360, 240, true, "Stacked_Rgba_FirstViewport"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, TileSink, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SinkCase>& test) {
                             return std::string(test.param.name);
                         });

// The single drawing of a capture no larger than the viewer reaches the sink as its one tile.
TEST(TileSinkOnePiece, TheOneDrawingIsTheOneTile) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Single, 200, 120));
    ZelMMediaCaptureViewer capture(viewer.get());
    SinkPicture picture;
    capture.SetTileSink(&SinkPicture::Receive, &picture);
    HostRef<ZelPixelImage> image(capture.GrabTiledViewer(100, 60));
    ASSERT_TRUE(image);
    ASSERT_EQ(picture.tiles, 1);
    EXPECT_EQ(picture.place.x, 0);
    EXPECT_EQ(picture.place.y, 0);
    EXPECT_EQ(std::memcmp(picture.pixels.data(), image->GetPixelsToRead(), picture.pixels.size()),
              0);
}

// What reached a receiver: the sink or the pixel callback, the tile and its format then, and
// how many tile files the sink's context (a directory, or null) held as the sink got it.
struct Receipt {
    bool sink;
    ZelPixelImage* tile;
    int format;
    std::size_t filesBefore;
};
std::vector<Receipt> gReceipts;

void SinkReceipt(void* context, ZelPixelImage* tile, const ZelMMediaTilePlace&) {
    const TempDir* directory = static_cast<const TempDir*>(context);
    gReceipts.push_back({true, tile, static_cast<int>(tile->GetFormat()),
                         directory ? directory->Files().size() : 0});
}

void CallbackReceipt(int, int, ZelPixelImage* tile, float, float) {
    gReceipts.push_back({false, tile, static_cast<int>(tile->GetFormat()), 0});
    tile->Release();
}

// A capture with every receiver: each tile reaches the sink first, as drawn, then the pixel
// callback, and the image list keeps it; with tile files the file takes the place of the
// callback and of the list's entries, and is written only after the sink has seen the tile.
TEST(TileSinkBesideOtherReceivers, EachTileReachesTheSinkFirst) {
    ScopedEnv smallTiles("ZELREF_MAX_PBUFFER", "70x50");
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Single, 200, 120));
    ASSERT_TRUE(viewer);
    for (const bool files : {false, true}) {
        SCOPED_TRACE(files ? "tile files" : "in memory");
        TempDir directory("tile_sink_receivers_");
        ASSERT_FALSE(directory.Path().empty());
        gReceipts.clear();
        ZelMMediaCaptureViewer capture(viewer.get());
        capture.SetTileSink(&SinkReceipt, &directory);
        capture.SetCallbackPixel(&CallbackReceipt);
        capture.SetImageList(1);
        capture.SetTileFiles(files ? 1 : 0, (directory.Path() + "/").c_str());
        HostRef<ZelPixelImage> none(capture.GrabTiledViewer(430, 260));
        EXPECT_FALSE(none);
        int columns = 0, rows = 0;
        ZelPixelImage** list = capture.GetImageList(&columns, &rows, nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        const std::size_t tiles = std::size_t(columns) * std::size_t(rows);
        ASSERT_GT(tiles, 1u);
        ASSERT_EQ(gReceipts.size(), files ? tiles : 2 * tiles);
        for (std::size_t k = 0; k < tiles; ++k) {
            SCOPED_TRACE(k);
            const Receipt& sink = gReceipts[files ? k : 2 * k];
            EXPECT_TRUE(sink.sink);
            EXPECT_EQ(sink.format, ZelPixelImageRGBA32);
            if (files) {
                EXPECT_EQ(list[k], nullptr);
                EXPECT_EQ(sink.filesBefore, k) << "a tile's file is written after the sink";
                continue;
            }
            const Receipt& callback = gReceipts[2 * k + 1];
            EXPECT_FALSE(callback.sink);
            EXPECT_EQ(callback.tile, sink.tile);
            EXPECT_EQ(list[k], sink.tile);
        }
        EXPECT_EQ(directory.Files().size(), files ? tiles : 0u);
        for (std::size_t k = 0; k < tiles; ++k) {
            if (list[k])
                list[k]->Release();
        }
        delete[] list;
    }
}

} // namespace

// The same tiled captures on every build, kept as pictures so that two builds can be compared in
// one run: with ZEL_PICTURE_DIR set and ZEL_PICTURE_MODE=write, each layout's capture is written
// there as <layout>.bmp; with ZEL_PICTURE_MODE=compare, each capture must equal the picture
// there in every pixel. scripts/run-wine-tests writes the Linux build's pictures and has the
// Windows build compare its own with them. Without the variables the test skips.
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelString.h"
#include "refhost/RefViewer.h"
#include "support/HostRef.h"
#include "support/ImageCompare.h"
#include "support/PictureExchange.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LayoutCase {
    const char* name;
    RefLayout layout;
};

const LayoutCase kLayouts[] = {
    {"single", RefLayout::Single},     {"side-by-side", RefLayout::SideBySide},
    {"grid2x2", RefLayout::Grid2x2},   {"stacked", RefLayout::Stacked},
    {"columns3", RefLayout::Columns3}, {"grid3x3", RefLayout::Grid3x3},
    {"2d", RefLayout::TwoD},           {"overlay", RefLayout::Overlay},
};

// A capture of 640 x 427 pixels from a 200 x 133 viewer in tiles of at most 160 x 120, as RGB.
// Labels come from the bitmap font, which every build has (the outline font needs FreeType).
ZelPixelImage* CaptureLayout(RefLayout layout) {
    ScopedEnv small("ZELREF_MAX_PBUFFER", "160x120");
    ScopedEnv font("ZELREF_LABEL_FONT", "bitmap");
    HostRef<RefViewer> viewer(RefViewer::Create(layout, 200, 133));
    if (!viewer)
        return nullptr;
    ZelMMediaCaptureViewer capture(viewer.get());
    ZelPixelImage* image = capture.GrabTiledViewer(640, 427);
    if (image)
        image->ChangeFormat(ZelPixelImageRGB24);
    return image;
}

TEST(CrossBuildPictures, EveryLayoutEqualsTheOtherBuildsPicture) {
    PictureExchange exchange;
    if (!ReadPictureExchange(exchange))
        GTEST_SKIP() << "ZEL_PICTURE_DIR and ZEL_PICTURE_MODE are not set";
    const std::string& directory = exchange.directory;
    const bool write = exchange.write;
    for (const LayoutCase& c : kLayouts) {
        HostRef<ZelPixelImage> picture(CaptureLayout(c.layout));
        ASSERT_TRUE(picture) << c.name;
        const std::string path = directory + "/" + c.name + ".bmp";
        if (write) {
            EXPECT_NE(WriteBMPPixelImage(picture.get(), path.c_str(), 0), 0) << path;
            continue;
        }
        HostRef<ZelPixelImage> other(
            ZelPixelImage::CreateFromFile(ZelString(path.c_str()), ZelReadOnly, 0));
        ASSERT_TRUE(other) << "no picture " << path;
        other->ChangeFormat(ZelPixelImageRGB24);
        EXPECT_EQ(DifferingBytes(picture.get(), other.get()), 0) << c.name;
    }
}

} // namespace

// The reference host's renderer and visualization services on real drawings: layouts drawn in
// their scaled rectangles, repeatable drawings, the off-screen limit, read-back, background
// colour, text blanking, interactive overlays, the multi-viewpoint interface and model import.
#include "refhost/RefScene.h"
#include "refhost/RefViewer.h"
#include "refhost/RendererOutlineFont.h"
#include "support/HostRef.h"
#include "support/ImageCompare.h"
#include "support/RegionFraming.h"
#include "support/ScopedEnv.h"

#include "host/Zel2DViewpoint.h"
#include "host/Zel3DViewpoint.h"
#include "host/ZelI3DMultiViewpointViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "support/PixelBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Returns an image the caller owns and must release, or null when the support can't be made or the
// drawing fails. The drawing support itself is released on return, so the image is what survives.
// An overlays value of 1 keeps the interactive overlays in the picture and 0 leaves them out.
ZelPixelImage* Draw(ZelSupport* parent, int width, int height, int overlays,
                    ZelPixelImageFormat format = ZelPixelImageRGBA32) {
    ZelPixelImage* image = new ZelPixelImage(width, height, format);
    HostRef<ZelSupport> drawing(createSupport(parent, image, nullptr, 1));
    // The order inside the condition matters: the null check comes first, then the comma
    // expression stores the overlay flag, and only then does Draw run, so the flag is in place for
    // this drawing.
    if (!drawing.get() || (drawing->_clearedOnCapture = overlays, !drawing->Draw())) {
        // The image was created here with its own reference, so a failed drawing has to give it up
        // before returning null.
        image->Release();
        return nullptr;
    }
    return image;
}

// Points into the image's own memory, so the result is valid only while the image lives.
// Coordinates aren't checked against the size; callers keep x and y inside it.
const unsigned char* Pixel(const ZelPixelImage* image, int x, int y) {
    int w = 0, h = 0;
    image->GetSize(w, h);
    int bpp = PixelBytes(*image);
    // Rows are taken as packed without padding. In a 160 wide RGBA image, pixel (3, 2) starts at
    // byte (2 * 160 + 3) * 4 = 1292. The cast makes the multiplication run in size_t.
    return image->GetPixelsToRead() + (static_cast<size_t>(y) * w + x) * bpp;
}

// Reads three bytes and ignores alpha, so it suits the RGB and RGBA formats but not one-byte grey.
// The tolerance is inclusive and applies to each channel separately.
bool IsColour(const unsigned char* p, int r, int g, int b, int tolerance = 1) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
}

// --- Layouts -------------------------------------------------------------------------------

struct LayoutCase {
    RefLayout layout;
    int count;
};

// Isolates one viewpoint at a time by detaching the others, then classifies every pixel as drawn
// or background and as inside or outside the rectangle that viewpoint should fill.
TEST(Renderer, EachViewpointDrawsOnlyInsideItsScaledRectangle) {
    const LayoutCase cases[] = {{RefLayout::SideBySide, 2},
                                {RefLayout::Grid2x2, 4},
                                {RefLayout::Stacked, 2},
                                {RefLayout::Columns3, 3},
                                {RefLayout::Grid3x3, 9}};
    // With different factors for x and y, here a 300 x 360 image, a mix-up of the two axes shows
    // as pixels outside the rectangle.
    const int gw = 150, gh = 120, sx = 2, sy = 3; // scaled unevenly on purpose
    for (const LayoutCase& c : cases) {
        HostRef<RefViewer> viewer(RefViewer::Create(c.layout, gw, gh));
        ASSERT_EQ(viewer->GetViewpointCount(), c.count);
        ZelSupport* support = viewer->GetSupport();
        // Magenta serves as the marker for "nothing drawn here", so it must be a colour the scene
        // doesn't produce exactly.
        support->SetBackgroundColor(1.0f, 0.0f, 1.0f);
        for (int i = 0; i < c.count; ++i) {
            // With the others gone, a drawn pixel outside the rectangle can only come from
            // viewpoint i.
            for (int j = 0; j < c.count; ++j)
                if (j != i)
                    support->DetachViewpoint(viewer->GetViewpoint(j));
            HostRef<ZelPixelImage> image(Draw(support, gw * sx, gh * sy, 1));
            // The others go back before the checks, so the next value of i starts from the
            // complete layout again.
            for (int j = 0; j < c.count; ++j)
                if (j != i)
                    support->AttachViewpoint(viewer->GetViewpoint(j), 0);
            ASSERT_TRUE(image.get());
            // The rectangle holds left, bottom row, width and height in viewer pixels. Scaling
            // both edges, rather than the size alone, gives the half-open range x0 to x1 and y0 to
            // y1 in image pixels.
            const int* r = viewer->GetViewpoint(i)->_pixelRectangle;
            int x0 = r[0] * sx, y0 = r[1] * sy, x1 = (r[0] + r[2]) * sx, y1 = (r[1] + r[3]) * sy;
            long long outsideDrawn = 0, insideDrawn = 0;
            for (int y = 0; y < gh * sy; ++y)
                for (int x = 0; x < gw * sx; ++x) {
                    // Tolerance 0 makes even a slight change from the background count as drawn,
                    // which keeps the outside check strict.
                    bool drawn = !IsColour(Pixel(image.get(), x, y), 255, 0, 255, 0);
                    bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                    (inside ? insideDrawn : outsideDrawn) += drawn ? 1 : 0;
                }
            EXPECT_EQ(outsideDrawn, 0) << "layout " << int(c.layout) << " viewpoint " << i;
            // Without a lower bound a blank drawing would pass the outside check. A fifth of the
            // rectangle has to be covered.
            EXPECT_GT(insideDrawn, (x1 - x0) * (y1 - y0) / 5)
                << "layout " << int(c.layout) << " viewpoint " << i;
        }
        // Detaching and attaching in any order keeps the layout's drawing order.
        for (int j = c.count - 1; j >= 0; --j)
            support->DetachViewpoint(viewer->GetViewpoint(j));
        // Attaching from last to first is the reverse of the layout's order, so simply appending
        // each viewpoint would leave the list backwards.
        for (int j = c.count - 1; j >= 0; --j)
            support->AttachViewpoint(viewer->GetViewpoint(j), 1);
        // The support's list counts from 1 while GetViewpoint counts from 0, hence the j + 1.
        for (int j = 0; j < c.count; ++j)
            EXPECT_EQ(support->_viewpoints[j + 1], viewer->GetViewpoint(j));
    }
}

// Compares three drawings of one viewer: both viewpoints, the 3D one alone, and both again after
// they were attached in the opposite order.
TEST(Renderer, OverlayDrawsItsTwoDViewpointAfterTheThreeD) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Overlay, 160, 120));
    ASSERT_EQ(viewer->GetViewpointCount(), 2);
    ZelViewpoint* v3 = viewer->GetViewpoint(0);
    ZelViewpoint* v2 = viewer->GetViewpoint(1);
    EXPECT_TRUE(v3->IsAKindOf(Zel3DViewpoint::ClassName()));
    EXPECT_TRUE(v2->IsAKindOf(Zel2DViewpoint::ClassName()));
    EXPECT_EQ(viewer->GetMain3DViewpoint(), v3);
    ZelSupport* support = viewer->GetSupport();
    HostRef<ZelPixelImage> both(RefDrawDirect(viewer.get(), 160, 120));
    support->DetachViewpoint(v2);
    HostRef<ZelPixelImage> only3D(RefDrawDirect(viewer.get(), 160, 120));
    // Attached back after the 3D one was taken out and put back: still drawn last.
    support->DetachViewpoint(v3);
    // The 2D viewpoint goes in first on purpose; the 3D one that follows must still be placed
    // before it.
    support->AttachViewpoint(v2, 1);
    support->AttachViewpoint(v3, 1);
    HostRef<ZelPixelImage> again(RefDrawDirect(viewer.get(), 160, 120));
    // Proves that the 2D viewpoint changes more than one percent of the pixels. If it drew next to
    // nothing, the equality below would hold whatever the drawing order was.
    EXPECT_LT(CompareImages(both.get(), only3D.get(), 0).withinTolerance, 0.99);
    EXPECT_EQ(CompareImages(both.get(), again.get(), 0).largestDifference, 0);
}

// --- Repeatability, multisampling and threads -------------------------------------------------

TEST(Renderer, TwoDrawingsAreIdenticalAndMultisamplingIsASetting) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Overlay, 200, 150));
    // The drawings are twice the viewer's size in each direction, and the same viewer is used for
    // all of them so that only the setting differs.
    HostRef<ZelPixelImage> a(RefDrawDirect(viewer.get(), 400, 300));
    HostRef<ZelPixelImage> b(RefDrawDirect(viewer.get(), 400, 300));
    ImageDifference same = CompareImages(a.get(), b.get(), 0);
    ASSERT_TRUE(same.comparable);
    EXPECT_EQ(same.largestDifference, 0);
    {
        // The setting lasts for this block only and acts on a viewer that was created before it
        // was set.
        ScopedEnv msaa("ZELREF_MSAA", "4");
        HostRef<ZelPixelImage> c(RefDrawDirect(viewer.get(), 400, 300));
        HostRef<ZelPixelImage> d(RefDrawDirect(viewer.get(), 400, 300));
        // Multisampled drawings must repeat exactly as well, otherwise the comparison with the
        // plain one would mix noise with smoothing.
        EXPECT_EQ(CompareImages(c.get(), d.get(), 0).largestDifference, 0);
        // Tolerance 0 counts every changed pixel, so a share below 1 shows that multisampling
        // really took effect.
        ImageDifference smoothed = CompareImages(a.get(), c.get(), 0);
        EXPECT_LT(smoothed.withinTolerance, 1.0); // edges are blended
        // Only edges change: most pixels of the checkered floor lie inside its cells.
        EXPECT_GT(CompareImages(a.get(), c.get(), 2).withinTolerance, 0.85);
    }
}

// A drawing too large for one framebuffer is made in bands of rows; forced bands give the whole
// drawing's pixels in their places (edges may round differently by a level or two, since each
// band's viewport is moved by its first row), with and without multisampling.
TEST(Renderer, DrawingInBandsEqualsTheWholeDrawing) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::SideBySide, 200, 150));
    for (const char* samples : {"0", "4"}) {
        ScopedEnv msaa("ZELREF_MSAA", samples);
        HostRef<ZelPixelImage> whole(RefDrawDirect(viewer.get(), 400, 300));
        ASSERT_TRUE(whole);
        // For 300 rows these give four bands of 64 and a last one of 44, three equal bands of 100,
        // and a band of 299 followed by a single row. They cover an uneven remainder, an exact
        // division and the smallest possible last band.
        for (const char* rows : {"64", "100", "299"}) {
            SCOPED_TRACE(std::string("samples ") + samples + ", bands of " + rows + " rows");
            ScopedEnv bands("ZELREF_BAND_ROWS", rows);
            HostRef<ZelPixelImage> banded(RefDrawDirect(viewer.get(), 400, 300));
            // The tolerance of 2 levels absorbs the rounding at edges, and the share below still
            // allows one pixel in a hundred to differ by more.
            ImageDifference difference = CompareImages(whole.get(), banded.get(), 2);
            ASSERT_TRUE(difference.comparable) << difference.why;
            EXPECT_GE(difference.withinTolerance, 0.99);
        }
    }
}

// Draws one shared viewer from four threads at once and expects each result to equal a drawing
// made beforehand on the main thread.
TEST(Renderer, DrawingsFromSeveralThreadsTakeTurns) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Grid2x2, 120, 90));
    HostRef<ZelPixelImage> expected(RefDrawDirect(viewer.get(), 240, 180));
    // Sized before the threads start, so each thread writes its own slot and the vector never
    // reallocates under them; no lock is needed around the results.
    std::vector<ZelPixelImage*> results(4, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable changes while the threads run. The
    // other captures are references, which stay valid because all threads are joined in this
    // function.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = RefDrawDirect(viewer.get(), 240, 180); });
    for (std::thread& t : threads)
        t.join();
    // The comparisons wait until after the joins, which make the writes of the threads visible
    // here.
    for (ZelPixelImage* image : results) {
        EXPECT_EQ(CompareImages(expected.get(), image, 0).largestDifference, 0);
        if (image)
            image->Release();
    }
}

// --- Limit ---------------------------------------------------------------------------------

TEST(Renderer, LimitIsRealLoweredBySettingAndTooLargeDrawingsAreRefused) {
    // This is the limit with no setting applied by the test; the later cases use it as the
    // expected fallback.
    int w = 0, h = 0;
    GetMaxPBufferSize(w, h);
    EXPECT_GE(w, 4096);
    EXPECT_GE(h, 4096);
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Single, 100, 80));
    ZelSupport* support = viewer->GetSupport();
    {
        // Going one pixel over in a single direction, with the other side at 1, tests each
        // dimension by itself and keeps the image small in memory.
        HostRef<ZelPixelImage> wide(new ZelPixelImage(w + 1, 1, ZelPixelImageRGBA32));
        EXPECT_EQ(createSupport(support, wide.get(), nullptr, 1), nullptr);
        HostRef<ZelPixelImage> tall(new ZelPixelImage(1, h + 1, ZelPixelImageRGB24));
        EXPECT_EQ(createSupport(support, tall.get(), nullptr, 1), nullptr);
        // The direct drawing path has to respect the same limit and reports it with null.
        EXPECT_EQ(RefDrawDirect(viewer.get(), w + 1, 2), nullptr);
    }
    struct Setting {
        const char* text;
        int w, h;
    };
    // One number stands for both sides, and text that can't be read or a zero size falls back to
    // the real limit. A value above the real limit is cut to it, so the setting can lower the
    // limit but not raise it.
    const Setting settings[] = {{"300x200", 300, 200},
                                {"64", 64, 64},
                                {"junk", w, h},
                                {"0x0", w, h},
                                {"99999x99999", w, h}};
    for (const Setting& s : settings) {
        // Set anew for each case and undone at the end of the pass, so no setting leaks into the
        // next one.
        ScopedEnv limit("ZELREF_MAX_PBUFFER", s.text);
        int lw = 0, lh = 0;
        GetMaxPBufferSize(lw, lh);
        EXPECT_EQ(lw, s.w) << s.text;
        EXPECT_EQ(lh, s.h) << s.text;
    }
    // The lowered answer refuses drawings only when asked to be strict.
    ScopedEnv limit("ZELREF_MAX_PBUFFER", "300x200");
    // One pixel over the lowered width, but well within the real limit. The two images tell the
    // lowered answer and the real limit apart.
    HostRef<ZelPixelImage> over(new ZelPixelImage(301, 10, ZelPixelImageRGBA32));
    HostRef<ZelPixelImage> fits(new ZelPixelImage(300, 200, ZelPixelImageRGBA32));
    HostRef<ZelSupport> lenient(createSupport(support, over.get(), nullptr, 1));
    EXPECT_NE(lenient.get(), nullptr);
    // From here on the same oversized image that was just accepted must be refused.
    ScopedEnv strict("ZELREF_STRICT_PBUFFER", "1");
    EXPECT_EQ(createSupport(support, over.get(), nullptr, 1), nullptr);
    // Exactly 300 x 200 is accepted, so the limit is inclusive.
    HostRef<ZelSupport> fitting(createSupport(support, fits.get(), nullptr, 1));
    EXPECT_NE(fitting.get(), nullptr);
}

TEST(Renderer, BadArgumentsGiveNullNeverACrash) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Single, 100, 80));
    ZelSupport* support = viewer->GetSupport();
    HostRef<ZelPixelImage> image(new ZelPixelImage(10, 10, ZelPixelImageRGBA32));
    // A width of zero makes an image without pixels, which createSupport has to turn down as it
    // does a null image.
    HostRef<ZelPixelImage> empty(new ZelPixelImage(0, 10, ZelPixelImageRGBA32));
    EXPECT_EQ(createSupport(nullptr, image.get(), nullptr, 1), nullptr);
    EXPECT_EQ(createSupport(support, nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(createSupport(support, empty.get(), nullptr, 1), nullptr);
    EXPECT_EQ(RefViewer::Create(RefLayout::Single, 0, 10), nullptr);
    EXPECT_EQ(RefDrawDirect(nullptr, 10, 10), nullptr);
    EXPECT_EQ(RefDrawDirect(viewer.get(), -1, 10), nullptr);
    // Zero is the answer when the viewpoint list didn't change, both for a null viewpoint here and
    // for one that is already attached below.
    EXPECT_EQ(support->DetachViewpoint(nullptr), 0);
    EXPECT_EQ(support->AttachViewpoint(nullptr, 1), 0);
    // A second attach of an attached viewpoint adds nothing.
    EXPECT_EQ(support->AttachViewpoint(viewer->GetViewpoint(0), 1), 0);
    // The return value alone wouldn't show a duplicate entry, so the list's size is checked as
    // well.
    EXPECT_EQ(support->_viewpoints.Size(), 1);
}

// --- Read-back, background, formats ----------------------------------------------------------

TEST(Renderer, ReadPixelImageGivesTheScreenDrawing) {
    const int gw = 160, gh = 120;
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::SideBySide, gw, gh));
    ZelSupport* support = viewer->GetSupport();
    // Read without a redraw first, so the screen picture has to be available as soon as the viewer
    // is created.
    HostRef<ZelPixelImage> screen(support->ReadPixelImage(0, 0, gw, gh, 0, 0));
    HostRef<ZelPixelImage> drawn(Draw(support, gw, gh, 1)); // the screen shows the overlays
    ASSERT_TRUE(screen.get());
    EXPECT_EQ(CompareImages(screen.get(), drawn.get(), 0).largestDifference, 0);
    HostRef<ZelPixelImage> part(support->ReadPixelImage(30, 20, 50, 40, 0, 0));
    // The two calls describe one region differently: ReadPixelImage takes a width and height,
    // CreateSubImage the far corner. From (30, 20) a size of 50 x 40 ends at (80, 60).
    HostRef<ZelPixelImage> crop(screen->CreateSubImage(30, 20, 80, 60));
    EXPECT_EQ(CompareImages(part.get(), crop.get(), 0).largestDifference, 0);
    // A region that starts before the screen, reaches one pixel past it or is empty gives null; it
    // isn't clipped to what is available.
    EXPECT_EQ(support->ReadPixelImage(-1, 0, 10, 10, 0, 0), nullptr);
    EXPECT_EQ(support->ReadPixelImage(0, 0, gw + 1, gh, 0, 0), nullptr);
    EXPECT_EQ(support->ReadPixelImage(0, 0, 0, 10, 0, 0), nullptr);

    // A redraw shows the new state; a detached viewpoint is left out until it is attached.
    auto drawnInRightHalf = [&](ZelPixelImage* image) {
        // Counts pixels that aren't pure black in the half that belongs to the second viewpoint.
        // It relies on the black background set below.
        long long n = 0;
        for (int y = 0; y < gh; ++y)
            for (int x = gw / 2; x < gw; ++x)
                n += IsColour(Pixel(image, x, y), 0, 0, 0, 0) ? 0 : 1;
        return n;
    };
    support->SetBackgroundColor(0.0f, 0.0f, 0.0f);
    support->DetachViewpoint(viewer->GetViewpoint(1));
    // The screen still holds the earlier picture with both viewpoints, so it has to be drawn again
    // after the detach.
    viewer->Redraw();
    HostRef<ZelPixelImage> after(support->ReadPixelImage(0, 0, gw, gh, 0, 0));
    EXPECT_EQ(drawnInRightHalf(after.get()), 0);
    support->AttachViewpoint(viewer->GetViewpoint(1), 1);
    // No Redraw is called between attaching and reading, so the attached viewpoint must appear
    // without one.
    HostRef<ZelPixelImage> attached(support->ReadPixelImage(0, 0, gw, gh, 0, 0));
    // The right half has 80 x 120 = 9600 pixels and the bound is 2400, a quarter of it.
    EXPECT_GT(drawnInRightHalf(attached.get()), gw * gh / 8);
}

TEST(Renderer, BackgroundColourFillsEveryFormat) {
    // With an empty scene every pixel must be background, so each one can be checked exactly.
    HostRef<RefScene> nothing(new RefScene());
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Single, 64, 48, nothing.get()));
    ZelSupport* support = viewer->GetSupport();
    // As bytes these are 63.75, 127.5 and 191.25, rounded to the 64, 128 and 191 expected below.
    support->SetBackgroundColor(0.25f, 0.5f, 0.75f);
    float r = 0, g = 0, b = 0;
    support->GetBackgroundColor(&r, &g, &b);
    EXPECT_FLOAT_EQ(g, 0.5f);
    const ZelPixelImageFormat formats[] = {ZelPixelImageRGBA32, ZelPixelImageRGB24,
                                           ZelPixelImageL8};
    for (ZelPixelImageFormat format : formats) {
        HostRef<ZelPixelImage> image(Draw(support, 50, 30, 0, format));
        ASSERT_TRUE(image.get()) << format;
        EXPECT_EQ(image->GetFormat(), format);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 50; ++x) {
                const unsigned char* p = Pixel(image.get(), x, y);
                // Grey has one byte per pixel, so it can't go through IsColour, which would read
                // into the neighbouring pixels.
                if (format == ZelPixelImageL8) {
                    // The weighted sum is 19.1 + 75.1 + 21.8, about 116. The 1.5 levels of slack
                    // allow for rounding the channels before or after weighting.
                    ASSERT_NEAR(p[0], 0.299 * 64 + 0.587 * 128 + 0.114 * 191, 1.5);
                } else {
                    ASSERT_TRUE(IsColour(p, 64, 128, 191)) << x << "," << y;
                }
                // The background must come out opaque, which only this format can show.
                if (format == ZelPixelImageRGBA32) {
                    ASSERT_EQ(p[3], 255);
                }
            }
    }
}

// --- Labels: blanking box -------------------------------------------------------------------

// White pixels (the background) in a drawing whose scene covers the area with red.
long long CountBackground(ZelPixelImage* image) {
    int w = 0, h = 0;
    image->GetSize(w, h);
    long long n = 0;
    // The match is exact, so pixels where a letter's edge blends into the box don't count as
    // background.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += IsColour(Pixel(image, x, y), 255, 255, 255, 0) ? 1 : 0;
    return n;
}

// The box spans the text with a margin of one font pixel: in the bitmap font 31 x 9 font pixels
// for "LABEL", in the outline font the text's advance by the font's descender to ascender.
TEST(Renderer, BlankingModeOnePutsAnOpaqueBoxBehindLabels) {
    HostRef<RefScene> scene(new RefScene());
    const float red[4] = {1, 0, 0, 1}, black[4] = {0, 0, 0, 1};
    // A square from -20 to 20 that covers the whole 2D view, so without blanking no white is left
    // there.
    const float cover[8] = {-20, -20, 20, -20, 20, 20, -20, 20};
    scene->Add2DPolygon(cover, 4, red);
    // The offsets centre the text on its anchor. At 2 stroke pixels per font pixel, the 29 x 7
    // bitmap text is 58 x 14, and half of that is 29 and 7.
    scene->Add2DLabel(0.0f, 0.0f, "LABEL", black, 2.0f, -29.0f, -7.0f);
    // The label is anchored at the centre of the cube, so red surrounds the text in the 3D view
    // just as the polygon does in 2D.
    const float cube[3] = {0, 0.8f, 0}, size[3] = {8, 8, 8}, anchor[3] = {0, 0.8f, 0};
    scene->AddBox(cube, size, red);
    scene->AddLabel(anchor, "LABEL", black, 2.0f, -29.0f, -7.0f);
    RefRender::OutlineText outline;
    const bool hasOutline = RefRender::LayOutOutlineText("LABEL", outline);
    const struct {
        const char* font;
        double boxWidth, boxHeight; // font pixels
    } fonts[] = {{"bitmap", 31.0, 9.0},
                 {"outline", outline.advance + 2.0, outline.top - outline.bottom + 2.0}};
    const RefLayout layouts[] = {RefLayout::TwoD, RefLayout::Single};
    for (const auto& font : fonts) {
        // When the outline text can't be laid out, its expected box has no meaning, so only the
        // bitmap font is tested.
        if (std::string(font.font) == "outline" && !hasOutline)
            continue;
        ScopedEnv choice("ZELREF_LABEL_FONT", font.font);
        for (RefLayout layout : layouts) {
            HostRef<RefViewer> viewer(RefViewer::Create(layout, 160, 120, scene.get()));
            ZelSupport* support = viewer->GetSupport();
            support->SetBackgroundColor(1.0f, 1.0f, 1.0f);
            support->SetBlankingPolygonMode(0);
            // Drawn with blanking off as the baseline. In 3D, white may already show around the
            // cube, and subtracting this count leaves just what the box added.
            HostRef<ZelPixelImage> plain(Draw(support, 320, 240, 0));
            support->SetBlankingPolygonMode(1);
            EXPECT_EQ(support->GetBlankingPolygonMode(), 1);
            HostRef<ZelPixelImage> blanked(Draw(support, 320, 240, 0));
            long long before = CountBackground(plain.get()), after = CountBackground(blanked.get());
            // Font pixels of 2 stroke pixels, drawn at twice the viewer's size.
            double box = (font.boxWidth * 4) * (font.boxHeight * 4);
            if (layout == RefLayout::TwoD) {
                EXPECT_EQ(before, 0);
            }
            // The letters cover part of the box, so the gain in white lies between half the box
            // and the whole of it: 2232 to 4464 pixels for the bitmap font.
            EXPECT_GT(after - before, box / 2) << font.font << " " << int(layout);
            EXPECT_LT(after - before, box) << font.font << " " << int(layout);
        }
    }
}

// --- Drawing scale ---------------------------------------------------------------------------

// Rows of a drawing with a pixel that is not background.
int DrawnRows(const ZelPixelImage* image) {
    int w = 0, h = 0, n = 0;
    image->GetSize(w, h);
    for (int y = 0; y < h; ++y) {
        bool drawn = false;
        // The scan of a row stops at its first drawn pixel; further ones wouldn't change the
        // count.
        for (int x = 0; x < w && !drawn; ++x)
            drawn = !IsColour(Pixel(image, x, y), 255, 255, 255, 0);
        n += drawn ? 1 : 0;
    }
    return n;
}

// Measures thickness as the number of rows touched, which works because the line is horizontal and
// the label is a single upright letter.
TEST(Renderer, DrawingScaleScalesStrokesAndText) {
    HostRef<RefScene> line(new RefScene());
    const float black[4] = {0, 0, 0, 1};
    const float xy[4] = {-10.0f, 0.0f, 10.0f, 0.0f};
    line->Add2DPolyline(xy, 2, black, 2.0f);
    HostRef<RefScene> text(new RefScene());
    text->Add2DLabel(0.0f, 0.0f, "I", black, 1.0f, -2.5f, -3.5f);
    for (RefScene* scene : {line.get(), text.get()}) {
        HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::TwoD, 100, 80, scene));
        ZelSupport* support = viewer->GetSupport();
        support->SetBackgroundColor(1, 1, 1);
        HostRef<ZelPixelImage> one(Draw(support, 200, 160, 0));
        // Set on the viewer's support, not on the drawing's. Draw creates a new support each time,
        // and that one takes the scale over from its parent.
        support->_drawingScale = 3.0f;
        HostRef<ZelPixelImage> three(Draw(support, 200, 160, 0));
        // Stroke pixels (a capital is 7 font pixels tall in either font) x image scale 2.
        int base = scene == line.get() ? 2 * 2 : 7 * 2;
        EXPECT_EQ(DrawnRows(one.get()), base);
        EXPECT_EQ(DrawnRows(three.get()), 3 * base);
    }
}

// --- Labels: outline font -------------------------------------------------------------------

// Share of neighbouring rows with ink that are identical, over the rows of a drawing that show
// ink (any pixel not background).
double IdenticalInkRows(const ZelPixelImage* image) {
    int w = 0, h = 0;
    image->GetSize(w, h);
    const unsigned char* pixels = image->GetPixelsToRead();
    // Assumes four bytes per pixel, so the image must be RGBA.
    const size_t row = size_t(w) * 4;
    auto inked = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (!IsColour(Pixel(image, x, y), 255, 255, 255, 0))
                return true;
        return false;
    };
    int pairs = 0, identical = 0;
    for (int y = 1; y < h; ++y) {
        // Pairs with an empty row are left out; blank rows are all identical and would push the
        // share up.
        if (!inked(y) || !inked(y - 1))
            continue;
        ++pairs;
        // Whole rows are compared, so an edge that moves by one pixel is enough to make a pair
        // differ.
        identical += std::memcmp(pixels + row * y, pixels + row * (y - 1), row) == 0;
    }
    // With no pairs the share is 1, which also avoids dividing by zero. A blank outline drawing
    // therefore fails its upper bound instead of passing it.
    return pairs ? double(identical) / pairs : 1.0;
}

// At poster size a bitmap glyph is a stack of blocks, each font pixel many identical rows; an
// outline glyph's round edges change from row to row. The setting ZELREF_LABEL_FONT=bitmap
// gives the bitmap font back.
TEST(Renderer, OutlineLabelsStaySmoothAtPosterSize) {
    if (!RefRender::OutlineFontAvailable())
        GTEST_SKIP() << "built without the outline font";
    HostRef<RefScene> scene(new RefScene());
    const float black[4] = {0, 0, 0, 1};
    scene->Add2DLabel(0.0f, 0.0f, "Os", black, 1.0f, -6.0f, -3.5f);
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::TwoD, 40, 30, scene.get()));
    ZelSupport* support = viewer->GetSupport();
    support->SetBackgroundColor(1, 1, 1);
    // 16 times the viewer's size: a font pixel is 16 x 16 image pixels.
    HostRef<ZelPixelImage> outline(Draw(support, 640, 480, 0));
    double bitmapShare = 0.0;
    {
        ScopedEnv font("ZELREF_LABEL_FONT", "bitmap");
        HostRef<ZelPixelImage> bitmap(Draw(support, 640, 480, 0));
        // Only the share is kept, since the bitmap drawing is released at the end of this block.
        bitmapShare = IdenticalInkRows(bitmap.get());
    }
    const double outlineShare = IdenticalInkRows(outline.get());
    std::printf(
        "[ figures  ] identical neighbouring ink rows at 16x: bitmap %.1f%%, outline %.1f%%\n",
        bitmapShare * 100.0, outlineShare * 100.0);
    // Seven font rows of 16 image rows give 112 inked rows and 111 pairs. At most 6 pairs lie on a
    // border between font rows, so at least 105 of 111, about 95%, are identical.
    EXPECT_GT(bitmapShare, 0.85);
    EXPECT_LT(outlineShare, 0.5);
}

// --- Interactive overlays --------------------------------------------------------------------

TEST(Renderer, ClearedOnCaptureLeavesOutTheAxisTriad) {
    const int gw = 160, gh = 120, k = 2;
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::SideBySide, gw, gh));
    ZelSupport* support = viewer->GetSupport();
    HostRef<ZelPixelImage> with(Draw(support, gw * k, gh * k, 1));
    HostRef<ZelPixelImage> without(Draw(support, gw * k, gh * k, 0));
    HostRef<ZelPixelImage> direct(RefDrawDirect(viewer.get(), gw * k, gh * k));
    // The direct drawing must match the one without overlays, so it leaves the triad out by
    // itself.
    EXPECT_EQ(CompareImages(without.get(), direct.get(), 0).largestDifference, 0);
    // Differences lie only in the bottom-left corner square of each viewpoint.
    long long differing = 0, misplaced = 0;
    // The triad's corner square is 48 viewer pixels wide, which makes 96 pixels in this image.
    const int side = 48 * k;
    for (int y = 0; y < gh * k; ++y)
        for (int x = 0; x < gw * k; ++x) {
            const unsigned char* a = Pixel(with.get(), x, y);
            const unsigned char* b = Pixel(without.get(), x, y);
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                continue;
            ++differing;
            // Turns x into a position within its own viewpoint, each being 160 image pixels wide:
            // x = 200 gives 40 in the right one. Rows count from the bottom, so y needs no such
            // step.
            int local = x % (gw * k / 2);
            if (local >= side || y >= side)
                ++misplaced;
        }
    // Requires more than 80 changed pixels over the two viewpoints, since without any triad the
    // position check would pass on nothing.
    EXPECT_GT(differing, 2 * 20 * k);
    EXPECT_EQ(misplaced, 0);
}

// --- Interface -------------------------------------------------------------------------------

TEST(Renderer, MultiViewpointInterfaceListsTheLayout) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Columns3, 150, 60));
    ZelI3DMultiViewpointViewer* multi = nullptr;
    // A successful query hands out a reference, which is given back by the Release further down.
    ASSERT_EQ(
        viewer->QueryInterface(IID_ZelI3DMultiViewpointViewer, reinterpret_cast<void**>(&multi)),
        ZEL_S_OK);
    ASSERT_TRUE(multi);
    ZelRawCollPV list = multi->GetViewpointList();
    ASSERT_EQ(list.Size(), 3);
    // The collection counts from 1, so entry i belongs to viewpoint i - 1. The size was asserted
    // first to keep these accesses in range.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(static_cast<ZelViewpointListEntry*>(list[i])->_viewpoint,
                  viewer->GetViewpoint(i - 1));
    multi->Release();
    const ZelIID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    int dummy = 0;
    // Starts out non-null so that the check below proves the failed query cleared it.
    void* none = &dummy;
    EXPECT_NE(viewer->QueryInterface(other, &none), ZEL_S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(vpListViewerDup.Size(), 0);

    // Checked before the second viewer is created, while this is the only one in the test.
    EXPECT_EQ(ZelViewer::GetCurrentViewer(), viewer.get());
    HostRef<RefViewer> flat(RefViewer::Create(RefLayout::TwoD, 100, 80));
    // A purely 2D layout has no 3D viewpoint, so callers of GetMain3DViewpoint must expect null.
    EXPECT_EQ(flat->GetMain3DViewpoint(), nullptr);
    float w = 0, h = 0;
    flat->GetGraphicSize(&w, &h);
    EXPECT_EQ(w, 100.0f);
    EXPECT_EQ(h, 80.0f);
    flat->GetSupport()->GetReferenceSize(&w, &h);
    EXPECT_EQ(w, 100.0f);
}

TEST(Renderer, CreatedSupportSharesViewpointsAndReferenceSize) {
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Grid2x2, 120, 80));
    ZelSupport* support = viewer->GetSupport();
    // These values are set before the child is created, because it takes them over from its parent
    // at that point.
    support->_drawingScale = 2.0f;
    support->_mappingParameter = 0.5f;
    support->SetBackgroundColor(0.1f, 0.2f, 0.3f);
    // Its size and proportions differ from the viewer's 120 x 80, so a reference size taken from
    // the image by mistake would be noticed.
    HostRef<ZelPixelImage> image(new ZelPixelImage(300, 100, ZelPixelImageRGBA32));
    HostRef<ZelSupport> child(createSupport(support, image.get(), nullptr, 0));
    ASSERT_TRUE(child.get());
    EXPECT_EQ(child->GetImage(), image.get());
    EXPECT_EQ(child->GetParent(), support);
    EXPECT_EQ(child->_viewpoints.Size(), 4);
    // The pointers are equal: the child refers to the same viewpoint objects and doesn't clone
    // them.
    EXPECT_EQ(child->_viewpoints[2], support->_viewpoints[2]);
    EXPECT_EQ(child->_drawingScale, 2.0f);
    EXPECT_EQ(child->_mappingParameter, 0.5f);
    float r = 0, g = 0, b = 0, w = 0, h = 0;
    child->GetBackgroundColor(&r, &g, &b);
    EXPECT_FLOAT_EQ(b, 0.3f);
    child->GetReferenceSize(&w, &h);
    EXPECT_EQ(w, 120.0f);
    EXPECT_EQ(h, 80.0f);
    // The copy of the list is the child's own.
    support->DetachViewpoint(viewer->GetViewpoint(0));
    // Detaching from the parent leaves the child's four entries in place, so a drawing under way
    // isn't affected by later changes to the parent's list.
    EXPECT_EQ(child->_viewpoints.Size(), 4);
    support->AttachViewpoint(viewer->GetViewpoint(0), 0);
    // A support of a support keeps the root viewer's reference size.
    HostRef<ZelPixelImage> small(new ZelPixelImage(30, 20, ZelPixelImageRGBA32));
    // Its parent is the child, whose image is 300 x 100, yet the expected width is still the
    // viewer's 120 and not 300 or 30.
    HostRef<ZelSupport> grandchild(createSupport(child.get(), small.get(), nullptr, 1));
    grandchild->GetReferenceSize(&w, &h);
    EXPECT_EQ(w, 120.0f);
    // A bare support's reference size is its own.
    HostRef<ZelSupport> bare(new ZelSupport(33.0f, 44.0f));
    bare->GetReferenceSize(&w, &h);
    EXPECT_EQ(h, 44.0f);
    EXPECT_EQ(bare->GetViewer(), nullptr);
}

// --- Model import ----------------------------------------------------------------------------

std::string WriteTemp(const char* name, const char* text) {
    // The process id in the name keeps test runs at the same time from overwriting each other's
    // files. The caller removes the file.
    std::string path = std::string("/tmp/zelref_") + std::to_string(getpid()) + "_" + name;
    FILE* file = std::fopen(path.c_str(), "w");
    // If the file can't be opened the path is returned all the same, and the test then fails at
    // the import.
    if (file) {
        std::fputs(text, file);
        std::fclose(file);
    }
    return path;
}

TEST(Renderer, ImportsModelsIntoTheScene) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows build has no model importer";
#endif
    // Four corners and two triangles that share corners 1 and 3, which gives the 6 indices checked
    // below.
    const char* obj = "v -2 0 -2\nv 2 0 -2\nv 2 3 0\nv -2 3 0\nvn 0 0.5547 0.83205\n"
                      "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";
    const char* stl = "solid t\nfacet normal 0 0 1\nouter loop\nvertex -1 0 0\nvertex 1 0 0\n"
                      "vertex 0 2 0\nendloop\nendfacet\nendsolid t\n";
    std::string objPath = WriteTemp("quad.obj", obj);
    std::string stlPath = WriteTemp("tri.stl", stl);
    // The face refers to vertices that the file never defines, so there is no usable geometry to
    // import.
    std::string badPath = WriteTemp("bad.obj", "f 7 8 9\nthis is not a model\n");
    HostRef<RefScene> scene(new RefScene());
    const float green[4] = {0, 1, 0, 1};
    EXPECT_EQ(scene->ImportModel(objPath.c_str(), nullptr, green), 1);
    ASSERT_EQ(scene->Get3DLayer().meshes.size(), 1u);
    EXPECT_EQ(scene->Get3DLayer().meshes[0].indices.size(), 6u);
    // The matrix is stored by columns: elements 12 to 14 hold the translation, here 3 along x.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    EXPECT_EQ(scene->ImportModel(stlPath.c_str(), shift), 1);
    // A missing file, an unreadable model and a null path each add nothing and return 0, so the
    // bounds below come from the two good models.
    EXPECT_EQ(scene->ImportModel("/nonexistent/model.obj"), 0);
    EXPECT_EQ(scene->ImportModel(badPath.c_str()), 0);
    EXPECT_EQ(scene->ImportModel(nullptr), 0);
    float lo[3], hi[3];
    ASSERT_TRUE(scene->Get3DBounds(lo, hi));
    // The triangle's largest x is 1 and becomes 4 after the shift, beyond the quad's 2, so this
    // bound can only come from the moved triangle.
    EXPECT_FLOAT_EQ(hi[0], 4.0f); // the STL triangle moved by 3

    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Single, 120, 90, scene.get()));
    viewer->GetSupport()->SetBackgroundColor(0, 0, 0);
    HostRef<ZelPixelImage> image(RefDrawDirect(viewer.get(), 120, 90));
    long long green_ = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const unsigned char* p = Pixel(image.get(), x, y);
            // Accepts shaded green with hardly any red or blue. The colour was passed for the quad
            // alone, so this shows that its colour reached the drawing.
            green_ += (p[1] > 60 && p[0] < 20 && p[2] < 20) ? 1 : 0;
        }
    EXPECT_GT(green_, 200);
    std::remove(objPath.c_str());
    std::remove(stlPath.c_str());
    std::remove(badPath.c_str());
}

// --- Spatial chunks ----------------------------------------------------------------------------

// A drawing skips the chunks of a large mesh outside its view and changes no pixel by it: the
// same mesh cut into small meshes of the same triangles in the same order, drawn whole, gives
// the identical picture, seen whole, re-framed onto a corner as a tile is, and in parallel.
TEST(Renderer, ChunksOutsideTheViewAreSkippedWithoutChangingAPixel) {
    const float green[4] = {0.2f, 0.7f, 0.3f, 1.0f}, centre[3] = {0.5f, 1.0f, 0.0f};
    HostRef<RefScene> chunked(new RefScene());
    chunked->AddSphere(centre, 2.5f, green, 180); // 32,400 triangles
    // The reference stays valid because no mesh is added to this scene afterwards; the pieces go
    // into another one.
    const RefSceneMesh& big = chunked->Get3DLayer().meshes[0];
    // Several chunks are needed for the test to mean anything, as a single one could never be
    // partly out of view.
    ASSERT_GE(big.chunks.size(), 4u);
    HostRef<RefScene> pieces(new RefScene());
    for (const RefSceneChunk& chunk : big.chunks) {
        RefSceneMesh piece;
        // Each piece keeps the full vertex array, so the chunk's indices remain correct without
        // renumbering.
        piece.vertices = big.vertices;
        // Copies the half-open range of indices that belongs to this chunk.
        piece.indices.assign(big.indices.begin() + static_cast<long>(chunk.firstIndex),
                             big.indices.begin() +
                                 static_cast<long>(chunk.firstIndex + chunk.indexCount));
        pieces->AddMesh(piece);
        // The pieces must have no chunks of their own, otherwise the reference picture could skip
        // triangles as well.
        ASSERT_TRUE(pieces->Get3DLayer().meshes.back().chunks.empty());
    }
    for (RefProjection projection : {RefProjection::Perspective, RefProjection::Parallel}) {
        HostRef<RefViewer> a(
            RefViewer::Create(RefLayout::Single, 160, 120, chunked.get(), projection));
        HostRef<RefViewer> b(
            RefViewer::Create(RefLayout::Single, 160, 120, pieces.get(), projection));
        // The whole view comes first because framing changes the viewers' viewpoints, and nothing
        // sets them back before the second pass.
        for (int framed = 0; framed < 2; ++framed) {
            for (RefViewer* viewer : {a.get(), b.get()}) {
                if (!framed)
                    continue;
                // As a tile of a 6 x 6 grid centred a little above and left of the centre.
                const Region tile{70.0f - 160.0f / 12.0f, 40.0f, 160.0f / 6.0f, 20.0f};
                FrameOnto(viewer->GetMain3DViewpoint(), tile, 160.0f, 120.0f, viewer->GetSupport());
            }
            HostRef<ZelPixelImage> one(RefDrawDirect(a.get(), 480, 360));
            HostRef<ZelPixelImage> two(RefDrawDirect(b.get(), 480, 360));
            const ImageDifference difference = CompareImages(one.get(), two.get(), 0);
            EXPECT_TRUE(difference.comparable) << difference.why;
            // No difference at all is tolerated: skipping may save work but must not alter any
            // channel of any pixel.
            EXPECT_EQ(difference.largestDifference, 0)
                << (framed ? "framed " : "whole ") << static_cast<int>(projection);
            EXPECT_EQ(difference.withinTolerance, 1.0);
        }
    }
}

} // namespace

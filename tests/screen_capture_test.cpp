// Screen capture of a rectangle on the virtual desktop: clipping, the pixels against the
// framebuffer, the cursor drawn in, the packed bitmap's header and rows, 8- and 16-bit displays,
// the last bitmap, records made from it, the RGBA image, failures and released resources.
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

using namespace ZelMMediaGrab;

// Colours of a bitmap, row by row from the top, read back through a 32-bit top-down DIB.
std::vector<COLORREF> BitmapColors(HBITMAP bitmap, int& width, int& height) {
    // The size comes from the bitmap itself, so callers learn what was really captured and can
    // compare it with what they asked for.
    BITMAP info = {};
    GetObjectW(bitmap, sizeof(info), &info);
    width = info.bmWidth;
    height = info.bmHeight;
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down. With a positive one the bottom row would
    // come first, and each comparison against the screen would be mirrored vertically.
    header.bmiHeader.biHeight = -height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    // At 32 bits a row is exactly width x 4 bytes with no padding, so the loop below can walk the
    // buffer as one run of pixels. The cast makes the product size_t before it can outgrow an int.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(width) * height * 4);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, height, bits.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::vector<COLORREF> colors;
    for (std::size_t i = 0; i < bits.size(); i += 4) {
        // A DIB stores blue, green, red and an unused byte, while RGB takes red first, hence the
        // reversed indices.
        colors.push_back(RGB(bits[i + 2], bits[i + 1], bits[i]));
    }
    return colors;
}

// Gives each test a freshly painted desktop and empty module state. A test deletes the bitmaps it
// captures itself, except one handed to StoreLastBitmap, which stays with the module state and is
// deleted in TearDown.
class ScreenCaptureTest : public ::testing::Test {
protected:
    // The default screen is the 1920 x 1080 one that the clipping cases count on.
    void SetUp() override { ResetDesktop(VirtualDesktop::ScreenConfig()); }

    void TearDown() override {
        // The stored bitmap is deleted while the state still holds its handle; the reset comes
        // afterwards.
        if (ModuleState().lastBitmap != nullptr) {
            DeleteObject(ModuleState().lastBitmap);
        }
        ResetModuleState();
    }

    // Also called from inside tests that need another size or colour depth. The screen is
    // configured before it is painted, and the module state is cleared last so that nothing from
    // the former screen carries over.
    void ResetDesktop(const VirtualDesktop::ScreenConfig& config) {
        VirtualDesktop::Reset(config);
        VirtualDesktop::PaintScreenPattern(3);
        ResetModuleState();
    }

    // Compares the bitmap with the screen area of the same size starting at (left, top). The size
    // is taken from the bitmap, so a wrongly clipped capture can still match here; tests that care
    // about the size check it separately.
    static void ExpectMatchesScreen(HBITMAP bitmap, int left, int top) {
        int width = 0, height = 0;
        std::vector<COLORREF> colors = BitmapColors(bitmap, width, height);
        std::vector<COLORREF> screen =
            VirtualDesktop::ScreenPixels(RECT{left, top, left + width, top + height});
        // Guards the indexing below. A failed ASSERT leaves this helper, not the test that called
        // it.
        ASSERT_EQ(colors.size(), screen.size());
        // Mismatches are counted and reported once, since a full-screen case compares over two
        // million pixels.
        int mismatches = 0;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            mismatches += colors[i] != screen[i];
        }
        EXPECT_EQ(mismatches, 0);
    }
};

// A requested rectangle and the part of it expected in the bitmap. The last four values matter
// when captured is true.
struct ClipCase {
    RECT rect;
    bool captured;
    int left, top, width, height;
};

TEST_F(ScreenCaptureTest, ClipsToThePrimaryDisplay) {
    // Edges are cut to the screen on each side: -100 to 200 leaves 0 to 200, so 200 wide, and 1800
    // to 2000 stops at 1920, so 120 wide. Right and bottom are exclusive, so a rectangle starting
    // at x = 1920 has no pixel on the screen.
    const ClipCase cases[] = {
        {{-100, -50, 200, 100}, true, 0, 0, 200, 100},
        {{1800, 1000, 2000, 1200}, true, 1800, 1000, 120, 80},
        {{400, 300, 800, 700}, true, 400, 300, 400, 400},
        {{0, 0, 1920, 1080}, true, 0, 0, 1920, 1080},
        {{1920, 10, 2000, 100}, false, 0, 0, 0, 0},  // wholly right of the screen
        {{10, 1080, 100, 1200}, false, 0, 0, 0, 0},  // wholly below
        {{-300, -300, -10, -10}, false, 0, 0, 0, 0}, // wholly above and left
        {{10, 10, 10, 50}, false, 0, 0, 0, 0},       // empty
        {{50, 50, 20, 80}, false, 0, 0, 0, 0},       // right before left
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right
                                        << "," << c.rect.bottom);
        HBITMAP bitmap = CaptureScreenRect(c.rect);
        ASSERT_EQ(bitmap != nullptr, c.captured);
        if (bitmap == nullptr) {
            continue;
        }
        BITMAP info = {};
        ASSERT_NE(GetObjectW(bitmap, sizeof(info), &info), 0);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        ExpectMatchesScreen(bitmap, c.left, c.top);
        DeleteObject(bitmap);
    }
    // The loop deleted each bitmap and none was stored as the last one, so both counts must be
    // back at zero.
    VirtualDesktop::Resources left = VirtualDesktop::GetResources();
    EXPECT_EQ(left.deviceContexts, 0);
    EXPECT_EQ(left.gdiObjects, 0);
}

TEST_F(ScreenCaptureTest, ClipArithmeticDoesNotOverflow) {
    ClippedArea area = {};
    // The full int range is 4294967295 wide, which does not fit in an int. Subtracting the edges
    // before clipping them would overflow; clipped first, they give 0 to 1920 and 0 to 1080.
    ASSERT_TRUE(ClipToScreen(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1920, 1080, area));
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.width, 1920);
    EXPECT_EQ(area.height, 1080);
    // Both edges lie far right of 1920, so there is no area even though the rectangle itself is
    // one pixel wide.
    EXPECT_FALSE(ClipToScreen(INT_MAX - 1, 0, INT_MAX, 10, 1920, 1080, area));
}

TEST_F(ScreenCaptureTest, CapturesAWindowWithItsFrame) {
    VirtualDesktop::FixtureWindow fixture;
    // The capture must be 520 - 300 = 220 by 350 - 200 = 150, the full window rectangle and not
    // the smaller client area.
    fixture.rect = RECT{300, 200, 520, 350};
    fixture.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    HWND window = VirtualDesktop::CreateFixtureWindow(fixture);
    HBITMAP bitmap = CaptureWindow(window);
    ASSERT_NE(bitmap, nullptr);
    int width = 0, height = 0;
    std::vector<COLORREF> colors = BitmapColors(bitmap, width, height);
    EXPECT_EQ(width, 220);
    EXPECT_EQ(height, 150);
    // The window's own top-left pixel, frame included.
    EXPECT_EQ(colors[0], VirtualDesktop::FixtureColor(fixture.seed, 0, 0));
    ExpectMatchesScreen(bitmap, 300, 200);
    DeleteObject(bitmap);
    EXPECT_EQ(CaptureWindow(nullptr), nullptr);
}

// The expected colours of a capture with the cursor image's top-left corner at (x, y).
std::vector<COLORREF> WithCursor(const RECT& rect, HCURSOR cursor, int x, int y) {
    // Starts from the plain screen and applies the cursor masks on top. Here x and y are relative
    // to the rectangle, not to the desktop.
    std::vector<COLORREF> expected = VirtualDesktop::ScreenPixels(rect);
    VirtualDesktop::CursorImage image = VirtualDesktop::GetCursorImage(cursor);
    int width = rect.right - rect.left;
    for (int j = 0; j < image.height; ++j) {
        for (int i = 0; i < image.width; ++i) {
            int px = x + i, py = y + j;
            // Parts of the cursor image outside the rectangle are dropped, as they have no place
            // in the bitmap.
            if (px < 0 || py < 0 || px >= width || py >= rect.bottom - rect.top) {
                continue;
            }
            COLORREF& c = expected[static_cast<std::size_t>(py) * width + px];
            std::size_t k = static_cast<std::size_t>(j) * image.width + i;
            // The AND mask must act before the XOR mask. A clear AND bit gives black, or white if
            // the XOR bit is set; a set AND bit keeps the screen pixel, or inverts it if the XOR
            // bit is set.
            if (!image.andMask[k]) {
                c = 0;
            }
            if (image.xorMask[k]) {
                c ^= 0xFFFFFF;
            }
        }
    }
    return expected;
}

TEST_F(ScreenCaptureTest, DrawsTheCursorWithItsTopLeftAtThePointer) {
    // The pointer lies 100 right and 100 below the rectangle's corner at (400, 300), which gives
    // the offsets expected below. The hot spot is not subtracted.
    SetCursorPos(500, 400);
    SetCursorGrab(1);
    const RECT rect = {400, 300, 800, 700};
    // Over the desktop: the system's arrow, reached through another thread's input state.
    HBITMAP bitmap = CaptureScreenRect(rect);
    ASSERT_NE(bitmap, nullptr);
    int width = 0, height = 0;
    std::vector<COLORREF> colors = BitmapColors(bitmap, width, height);
    EXPECT_EQ(colors, WithCursor(rect, LoadCursorW(nullptr, IDC_ARROW), 100, 100));
    // Shows that the cursor really changed some pixels; otherwise the comparison above could pass
    // with nothing drawn.
    EXPECT_NE(colors, VirtualDesktop::ScreenPixels(rect));
    DeleteObject(bitmap);

    // With the setting off, the same rectangle must equal the plain screen although the pointer is
    // still inside it.
    SetCursorGrab(0);
    bitmap = CaptureScreenRect(rect);
    ExpectMatchesScreen(bitmap, 400, 300);
    DeleteObject(bitmap);
}

TEST_F(ScreenCaptureTest, CursorComesFromTheThreadOfTheWindowUnderThePointer) {
    VirtualDesktop::FixtureWindow fixture;
    fixture.rect = RECT{0, 0, 600, 600};
    fixture.cursor = IDC_IBEAM;
    fixture.application = 2;
    VirtualDesktop::CreateFixtureWindow(fixture);
    SetCursorPos(210, 220); // the other application now shows its I-beam
    SetCursorGrab(1);
    const RECT rect = {200, 200, 300, 300};
    HBITMAP bitmap = CaptureScreenRect(rect);
    int width = 0, height = 0;
    EXPECT_EQ(BitmapColors(bitmap, width, height),
              WithCursor(rect, LoadCursorW(nullptr, IDC_IBEAM), 10, 20));
    DeleteObject(bitmap);
    EXPECT_EQ(GetCursorUnderPointer(), LoadCursorW(nullptr, IDC_IBEAM));
    // The attachment was undone: this thread's own cursor is still the arrow.
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));

    // When the other thread cannot be reached its cursor is unknown: the standard arrow is
    // drawn at the pointer instead, and the capture still works.
    VirtualDesktop::SetAttachFails(2, true);
    EXPECT_EQ(GetCursorUnderPointer(), nullptr);
    bitmap = CaptureScreenRect(rect);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(BitmapColors(bitmap, width, height),
              WithCursor(rect, LoadCursorW(nullptr, IDC_ARROW), 10, 20));
    DeleteObject(bitmap);
}

// The window belongs to the calling thread, so the cursor under the pointer is the one this thread
// set itself.
TEST_F(ScreenCaptureTest, OwnThreadCursorIsReadDirectly) {
    static const WCHAR name[] = u"CaptureTestWindow";
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND window = CreateWindowExW(0, name, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SetCursorPos(50, 60);
    // The cross differs from the arrow the thread starts with, so finding it shows that the
    // current cursor is read and not a default.
    SetCursor(LoadCursorW(nullptr, IDC_CROSS));
    EXPECT_EQ(GetCursorUnderPointer(), LoadCursorW(nullptr, IDC_CROSS));
    DestroyWindow(window);
}

TEST_F(ScreenCaptureTest, PackedBitmapOfA32BitDisplay) {
    // Five pixels take 15 bytes at 24 bits, so each row needs one byte of padding. A width
    // divisible by four would hide an error in the row size.
    const RECT rect = {700, 500, 705, 503};
    HBITMAP bitmap = CaptureScreenRect(rect);
    ASSERT_NE(bitmap, nullptr);
    HGLOBAL block = BitmapToPackedDib(bitmap);
    ASSERT_NE(block, nullptr);
    const std::size_t rowBytes = 16; // (5 x 24 + 31) / 32 x 4
    // A 40-byte header and three 16-byte rows make 88 bytes.
    EXPECT_EQ(GlobalSize(block), 40 + rowBytes * 3);
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER header;
    // The header is copied into a local before it is read, so the raw bytes need no cast to a
    // structure.
    std::memcpy(&header, data, sizeof(header));
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 5);
    EXPECT_EQ(header.biHeight, 3);
    EXPECT_EQ(header.biPlanes, 1);
    // A 32-bit display is packed at 24 bits, dropping the unused fourth byte.
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(header.biSizeImage, rowBytes * 3);
    EXPECT_EQ(header.biClrUsed, 0u);
    // Without a colour table the pixels follow the header directly, which is why the loop below
    // starts at byte 40.
    EXPECT_EQ(DibColorTableSize(header), 0u);
    // Rows run from the bottom screen row up, blue, green, red per pixel.
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 5; ++x) {
            // The bottom edge 503 is exclusive, so row 0 holds screen row 502 and row 2 holds
            // screen row 500.
            COLORREF expected = VirtualDesktop::ScreenPixel(700 + x, 502 - row);
            const std::uint8_t* p = data + 40 + row * rowBytes + x * 3;
            EXPECT_EQ(RGB(p[2], p[1], p[0]), expected) << "row " << row << " x " << x;
        }
    }
    GlobalUnlock(block);
    GlobalFree(block);
    DeleteObject(bitmap);
    EXPECT_EQ(VirtualDesktop::GetResources().deviceContexts, 0);
    EXPECT_EQ(VirtualDesktop::GetResources().globalBlocks, 0);
}

TEST_F(ScreenCaptureTest, BitCountAndColourTableSizes) {
    // Depths round up to 1, 4 or 8 bits, and anything above 8 becomes 24. The last pair shows that
    // just the low 16 bits count: 0x10001 is treated as 1.
    const struct {
        unsigned int depth;
        int bitCount;
    } counts[] = {{0, 1}, {1, 1},   {2, 4},   {4, 4},   {5, 8},
                  {8, 8}, {16, 24}, {24, 24}, {32, 24}, {0x10001, 1}};
    for (const auto& c : counts) {
        EXPECT_EQ(PackedDibBitCount(c.depth), c.bitCount) << c.depth;
    }
    // With no colours given, depths up to 8 get a full table of four-byte entries: 2 x 4 = 8, 16 x
    // 4 = 64, 256 x 4 = 1024. Higher depths get none. A given count is used instead, so 3 gives 12
    // bytes, again from its low 16 bits: 0x10002 counts as 2 and gives 8.
    const struct {
        DWORD colorsUsed;
        WORD bitCount;
        DWORD bytes;
    } tables[] = {{0, 1, 8},  {0, 4, 64}, {0, 8, 1024}, {0, 16, 0},
                  {0, 24, 0}, {0, 32, 0}, {3, 8, 12},   {0x10002, 8, 8}};
    for (const auto& t : tables) {
        BITMAPINFOHEADER header = {};
        header.biClrUsed = t.colorsUsed;
        header.biBitCount = t.bitCount;
        EXPECT_EQ(DibColorTableSize(header), t.bytes) << t.colorsUsed << " " << t.bitCount;
    }
    // Rows round up to whole 32-bit units: 72 bits become 96, or 12 bytes, while four pixels fill
    // 96 bits exactly. Likewise 40 bits become 64 and 9 bits become 32.
    EXPECT_EQ(DibRowBytes(3, 24), 12u);
    EXPECT_EQ(DibRowBytes(4, 24), 12u);
    EXPECT_EQ(DibRowBytes(5, 8), 8u);
    EXPECT_EQ(DibRowBytes(9, 1), 4u);
    // INT_MAX x 24 is far beyond 32 bits, so the row size has to be worked out and returned in 64
    // bits.
    EXPECT_EQ(DibRowBytes(INT_MAX, 24), ((std::uint64_t(INT_MAX) * 24 + 31) / 32) * 4);
}

// The RGBA bytes of a record from the last bitmap, against the screen area it shows.
void ExpectRecordShowsScreen(ZelMMediaXGrabImage& record, const RECT& rect) {
    unsigned char* rgba = ConvertToRGBA(record);
    ASSERT_NE(rgba, nullptr);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    int mismatches = 0;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            // RGBA rows are tightly packed, even where the record's own rows are padded.
            const unsigned char* p = rgba + (static_cast<std::size_t>(row) * width + x) * 4;
            // Row 0 is the bottom row of the area. For a rectangle from 20 to 25, row 0 is screen
            // row 24 and row 4 is screen row 20.
            COLORREF screen = VirtualDesktop::ScreenPixel(rect.left + x, rect.bottom - 1 - row);
            // A pixel counts once if its colour is wrong or its alpha is not fully opaque.
            mismatches += RGB(p[0], p[1], p[2]) != screen || p[3] != 255;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ScreenCaptureTest, RecordFromTheLastBitmap) {
    const RECT rect = {10, 20, 17, 25}; // 7 wide: rows padded by 3 bytes
    // The module state now holds the bitmap, so this test must not delete it.
    ASSERT_EQ(StoreLastBitmap(CaptureScreenRect(rect)), 1);
    ZelMMediaXGrabImage* record = nullptr;
    ASSERT_EQ(MakeGrabImageFromLastBitmap(record), 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetType(), XGrabTrueColor);
    EXPECT_EQ(record->GetWidth(), 7);
    EXPECT_EQ(record->GetHeight(), 5);
    unsigned char* data = nullptr;
    // A true-colour record keeps the padding: 7 x 3 = 21 bytes round up to 24 per row, 120 in all.
    EXPECT_EQ(record->GetData(data), 24 * 5);
    ExpectRecordShowsScreen(*record, rect);
    delete record;
}

TEST_F(ScreenCaptureTest, EightBitDisplayGivesAColourMappedRecord) {
    // Replaces the desktop made in SetUp, since the depth must be in place before anything is
    // captured.
    ResetDesktop(GrabDesktop::ScreenOf(160, 120, 8));
    const RECT rect = {33, 44, 46, 52}; // 13 wide: padded rows in the packed bitmap
    ASSERT_EQ(StoreLastBitmap(CaptureScreenRect(rect)), 1);

    HGLOBAL block = BitmapToPackedDib(ModuleState().lastBitmap);
    ASSERT_NE(block, nullptr);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
    EXPECT_EQ(header->biBitCount, 8);
    EXPECT_EQ(DibColorTableSize(*header), 1024u);
    // Thirteen one-byte pixels pad to 16 per row, so the block is 40 + 1024 + 128 = 1192 bytes.
    EXPECT_EQ(GlobalSize(block), 40 + 1024 + 16 * 8u);
    GlobalUnlock(block);
    GlobalFree(block);

    ZelMMediaXGrabImage* record = nullptr;
    ASSERT_EQ(MakeGrabImageFromLastBitmap(record), 1);
    EXPECT_EQ(record->GetType(), XGrabColorMapped);
    unsigned char* data = nullptr;
    // Unlike the packed bitmap, the colour-mapped record holds its indices without padding: 104
    // bytes instead of 128.
    EXPECT_EQ(record->GetData(data), 13 * 8);
    unsigned char *red = nullptr, *green = nullptr, *blue = nullptr;
    ASSERT_EQ(record->GetColorMap(red, green, blue), 1);
    std::vector<PALETTEENTRY> palette = VirtualDesktop::GetSystemPalette();
    for (int i = 0; i < 256; ++i) {
        // Each pixel is an index into these three arrays, so entry i must be the system palette's
        // entry i. The ASSERT stops at the first wrong one.
        ASSERT_EQ(RGB(red[i], green[i], blue[i]),
                  RGB(palette[i].peRed, palette[i].peGreen, palette[i].peBlue));
    }
    // First index: the bottom-left pixel of the area.
    EXPECT_EQ(data[0], VirtualDesktop::ScreenRawPixel(33, 51));
    // Here the conversion has to look each index up in the colour map to arrive at the screen's
    // colours.
    ExpectRecordShowsScreen(*record, rect);
    delete record;
}

TEST_F(ScreenCaptureTest, SixteenBitDisplayGivesTrueColour) {
    VirtualDesktop::ScreenConfig config = GrabDesktop::ScreenOf(320, 240, 16);
    config.refreshRate = 75;
    ResetDesktop(config);
    // The result is a reference into the module state, as the address check below confirms, so its
    // values change when the resolution is reset.
    ZelMMediaDisplayResolution& display = GetDisplayInfos();
    EXPECT_EQ(display.width, 320);
    EXPECT_EQ(display.height, 240);
    EXPECT_EQ(display.bitsPerPixel, 16);
    EXPECT_EQ(display.refreshRate, 75);
    EXPECT_EQ(&display, &ModuleState().displayResolution);
    ResetDisplayResolution();
    EXPECT_EQ(ModuleState().displayResolution.width, 0);

    // Cut at 320 and 240, the rectangle keeps 320 - 300 = 20 columns and 240 - 230 = 10 rows.
    const RECT rect = {300, 230, 330, 250}; // clipped to 20 x 10
    ASSERT_EQ(StoreLastBitmap(CaptureScreenRect(rect)), 1);
    ZelMMediaXGrabImage* record = nullptr;
    ASSERT_EQ(MakeGrabImageFromLastBitmap(record), 1);
    // There is no colour table at 16 bits; the pixels are read back at 24 bits per pixel instead.
    EXPECT_EQ(record->GetType(), XGrabTrueColor);
    EXPECT_EQ(record->GetWidth(), 20);
    EXPECT_EQ(record->GetHeight(), 10);
    ExpectRecordShowsScreen(*record, RECT{300, 230, 320, 240});
    delete record;
}

TEST_F(ScreenCaptureTest, LastBitmapIsReplacedOnlyByABitmap) {
    HBITMAP first = CaptureScreenRect(RECT{0, 0, 10, 10});
    ASSERT_EQ(StoreLastBitmap(first), 1);
    // A failed capture passes null on, and the earlier bitmap must survive it.
    EXPECT_EQ(StoreLastBitmap(nullptr), 0);
    EXPECT_EQ(ModuleState().lastBitmap, first);
    // Deleting the old bitmap before storing the new one would destroy it here, as both are the
    // same handle. GetObjectW below succeeds only while that handle is alive.
    EXPECT_EQ(StoreLastBitmap(first), 1); // storing it again keeps it alive
    BITMAP info;
    EXPECT_NE(GetObjectW(first, sizeof(info), &info), 0);
    HBITMAP second = CaptureScreenRect(RECT{0, 0, 20, 20});
    ASSERT_EQ(StoreLastBitmap(second), 1);
    EXPECT_EQ(ModuleState().lastBitmap, second);
    EXPECT_EQ(GetObjectW(first, sizeof(info), &info), 0); // the previous one was deleted
    // The second bitmap is the one GDI object left; TearDown deletes it.
    EXPECT_EQ(VirtualDesktop::GetResources().gdiObjects, 1);
}

TEST_F(ScreenCaptureTest, FailuresGiveNullAndLeakNothing) {
    ZelMMediaXGrabImage* record = nullptr;
    EXPECT_EQ(MakeGrabImageFromLastBitmap(record), 0); // no last bitmap
    // A record is handed out even when filling it fails, so the caller has to delete it either
    // way.
    EXPECT_NE(record, nullptr);
    delete record;
    EXPECT_EQ(BitmapToPackedDib(nullptr), nullptr);

    // With a valid bitmap stored, the failures that follow come from the calls made to fail and
    // not from a missing bitmap.
    ASSERT_EQ(StoreLastBitmap(CaptureScreenRect(RECT{0, 0, 30, 30})), 1);
    // The first block, its growth, and the pixel read-back each fail once.
    VirtualDesktop::FailGlobalAllocs(1);
    EXPECT_EQ(BitmapToPackedDib(ModuleState().lastBitmap), nullptr);
    {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4); // the next allocation works again
        EXPECT_NE(block, nullptr);
        GlobalFree(block);
    }
    VirtualDesktop::Resources afterFirst = VirtualDesktop::GetResources();
    EXPECT_EQ(afterFirst.globalBlocks, 0);
    // The read-back failure is set afresh before each of the three conversions, and passing 0
    // afterwards turns it off for the rest of the test.
    VirtualDesktop::FailGetDIBits(2);
    EXPECT_EQ(BitmapToPackedDib(ModuleState().lastBitmap), nullptr);
    record = nullptr;
    VirtualDesktop::FailGetDIBits(2);
    EXPECT_EQ(MakeGrabImageFromLastBitmap(record), 0);
    delete record;
    VirtualDesktop::FailGetDIBits(2);
    EXPECT_EQ(MakePixelImageFromLastBitmap(), nullptr);
    VirtualDesktop::FailGetDIBits(0);

    VirtualDesktop::FailBitmapCreations(1);
    // Creating the bitmap fails after the rectangle has been accepted, so any device context taken
    // for the capture must still be given back. The counts below check this.
    EXPECT_EQ(CaptureScreenRect(RECT{0, 0, 30, 30}), nullptr);

    VirtualDesktop::Resources left = VirtualDesktop::GetResources();
    EXPECT_EQ(left.globalBlocks, 0);
    // Locks are counted apart from blocks, so a conversion that fails midway must both unlock and
    // free its memory.
    EXPECT_EQ(left.lockedBlocks, 0);
    EXPECT_EQ(left.deviceContexts, 0);
    EXPECT_EQ(left.gdiObjects, 1); // the last bitmap
}

TEST_F(ScreenCaptureTest, GrowthFailureFreesTheFirstBlock) {
    ASSERT_EQ(StoreLastBitmap(CaptureScreenRect(RECT{0, 0, 30, 30})), 1);
    // The header block is made, its growth to hold the pixels fails.
    VirtualDesktop::FailGlobalAllocs(1, 1);
    EXPECT_EQ(BitmapToPackedDib(ModuleState().lastBitmap), nullptr);
    VirtualDesktop::Resources left = VirtualDesktop::GetResources();
    EXPECT_EQ(left.globalBlocks, 0);
    EXPECT_EQ(left.deviceContexts, 0);
    // The same bitmap converts once allocation works again, so the failed attempt left it usable.
    HGLOBAL block = BitmapToPackedDib(ModuleState().lastBitmap);
    EXPECT_NE(block, nullptr);
    GlobalFree(block);
}

TEST_F(ScreenCaptureTest, PixelImageOfTheLastBitmap) {
    const RECT rect = {100, 200, 131, 220};
    ASSERT_EQ(StoreLastBitmap(CaptureScreenRect(rect)), 1);
    ZelPixelImage* image = MakePixelImageFromLastBitmap();
    ASSERT_NE(image, nullptr);
    GrabDesktop::ExpectRgbaOfSize(image, 31, 20);
    // Bottom row first, as pixel images store them.
    const unsigned char* p = image->GetPixelsToRead();
    // The area ends at row 220, exclusive, so the first pixel in memory is screen row 219 at the
    // left edge.
    EXPECT_EQ(RGB(p[0], p[1], p[2]), VirtualDesktop::ScreenPixel(100, 219));
    EXPECT_EQ(p[3], 255);
    // Row 19, column 30 is the last pixel in memory: 19 x 31 x 4 + 30 x 4 = 2476, four bytes short
    // of the full 2480. It shows the top-right corner of the area, so the two checks together pin
    // down both directions.
    const unsigned char* top = p + static_cast<std::size_t>(19) * 31 * 4 + 30 * 4;
    EXPECT_EQ(RGB(top[0], top[1], top[2]), VirtualDesktop::ScreenPixel(130, 200));
    image->Release();
    // The packed block used on the way to the image must be freed by the conversion itself, as the
    // test has no handle to it.
    EXPECT_EQ(VirtualDesktop::GetResources().globalBlocks, 0);
}

} // namespace

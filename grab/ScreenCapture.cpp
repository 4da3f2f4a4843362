// The capture layer of the screen grabber: screen rectangles into bitmaps, the last bitmap,
// packed device-independent bitmaps, grab records and their RGB / RGBA conversion.
#include "grab/ScreenCapture.h"

#include "capture/HostRef.h"
#include "capture/PixelFormats.h"
#include "grab/CaptureLayout.h"
#include "grab/GrabState.h"
#include "grab/ZelMMediaXGrabImage.h"
#include "host/ZelPixelImage.h"

#include <climits>
#include <cstring>
#include <new>

namespace ZelMMediaGrab {

namespace {

using ZelMMediaCapture::HostRef;

// The screen device context for the life of the holder.
class ScreenDc {
public:
    // A context from GetDC goes back through ReleaseDC, while one from CreateCompatibleDC is ended
    // by DeleteDC, hence two holder classes. Either may hold null, which the callers test through
    // Get().
    ScreenDc() : _dc(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (_dc != nullptr) {
            ReleaseDC(nullptr, _dc);
        }
    }
    // Copying is barred in these holders because a second destructor would give the same handle
    // back twice.
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC Get() const { return _dc; }

private:
    HDC _dc;
};

// A memory device context compatible with another, deleted with the holder.
class MemoryDc {
public:
    explicit MemoryDc(HDC reference) : _dc(CreateCompatibleDC(reference)) {}
    ~MemoryDc() {
        if (_dc != nullptr) {
            DeleteDC(_dc);
        }
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC Get() const { return _dc; }

private:
    HDC _dc;
};

// Selects the stock default palette into the screen context and realises it; the previous
// palette goes back (forced into the background) and is realised again on destruction.
class DefaultPaletteSelection {
public:
    explicit DefaultPaletteSelection(HDC dc) : _dc(dc) {
        // FALSE asks for the palette as a foreground one. The old palette is kept because the
        // context is shared screen state that must be put back before it is released.
        _previous =
            SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        RealizePalette(dc);
    }
    ~DefaultPaletteSelection() {
        if (_previous != nullptr) {
            SelectPalette(_dc, _previous, TRUE);
        }
        RealizePalette(_dc);
    }
    DefaultPaletteSelection(const DefaultPaletteSelection&) = delete;
    DefaultPaletteSelection& operator=(const DefaultPaletteSelection&) = delete;

private:
    HDC _dc;
    HPALETTE _previous;
};

// A locked global block, unlocked on destruction.
class LockedBlock {
public:
    // GlobalLock pins a moveable block and yields its address, which holds until the unlock. The
    // holder must therefore end before the block is freed or resized.
    explicit LockedBlock(HGLOBAL block)
        : _block(block), _data(static_cast<unsigned char*>(GlobalLock(block))) {}
    ~LockedBlock() {
        if (_data != nullptr) {
            GlobalUnlock(_block);
        }
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    unsigned char* Data() const { return _data; }

private:
    HGLOBAL _block;
    unsigned char* _data;
};

void DrawCursorInto(HDC memory, int left, int top) {
    POINT pointer = {0, 0};
    if (!GetCursorPos(&pointer)) {
        return;
    }
    // Over the desktop itself (no window there; under Wine also over a program of the X
    // display) the pointer is the standard arrow: the desktop window's thread does not say what
    // shape is shown there.
    HCURSOR cursor =
        WindowFromPoint(pointer) == GetDesktopWindow() ? nullptr : GetCursorUnderPointer();
    if (cursor == nullptr) {
        // The shape cannot be read (the window under the pointer belongs to a thread that the
        // system does not let this one join, as under Wine for another process): the standard
        // arrow shows where the pointer is rather than nothing.
        cursor = LoadCursorW(nullptr, IDC_ARROW);
    }
    if (cursor != nullptr) {
        // The image's top-left corner sits at the pointer; the hot spot is not subtracted.
        DrawIcon(memory, pointer.x - left, pointer.y - top, cursor);
    }
}

BITMAPINFOHEADER PackedHeader(const BITMAP& bitmap, int bitCount) {
    // Zeroing leaves biClrUsed at 0, so the colour table is first sized from the bit count alone:
    // 1024 bytes at 8 bits, none at 24.
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = bitmap.bmWidth;
    // A positive height means bottom-up rows, so the first row in the packed bits is the lowest
    // one of the picture.
    header.biHeight = bitmap.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = BI_RGB;
    header.biSizeImage = 0;
    return header;
}

// Completes the header through GetDIBits without bits, in a block of header + colour table.
// Returns the block (owned by the caller) or null.
HGLOBAL QueryPackedHeader(HDC screen, HBITMAP bitmap, BITMAPINFOHEADER& header) {
    // Room for the colour table is reserved as well, since GetDIBits is given this block as a
    // whole BITMAPINFO and may write colours behind the header.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                sizeof(BITMAPINFOHEADER) + DibColorTableSize(header));
    if (block == nullptr) {
        return nullptr;
    }
    LockedBlock locked(block);
    if (locked.Data() == nullptr) {
        // The block can be freed here although the holder is still alive: its data pointer is
        // null, so its destructor does not unlock.
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(locked.Data(), &header, sizeof(header));
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(header.biHeight), nullptr,
              reinterpret_cast<LPBITMAPINFO>(locked.Data()), DIB_RGB_COLORS);
    // The header is both input and output: the caller sizes the final block from the fields
    // completed here. If biSizeImage is still 0, PackedImageBytes works it out from the rows.
    std::memcpy(&header, locked.Data(), sizeof(header));
    return block;
}

// The image size of the completed header, never less than the rows need; 0 when it cannot be
// held in 32 bits.
std::uint64_t PackedImageBytes(const BITMAPINFOHEADER& header) {
    // Negative heights denote top-down bitmaps. Widening before the negation keeps even the
    // smallest 32-bit value representable.
    long long height = header.biHeight < 0 ? -static_cast<long long>(header.biHeight)
                                           : static_cast<long long>(header.biHeight);
    std::uint64_t needed =
        DibRowBytes(header.biWidth, header.biBitCount) * static_cast<std::uint64_t>(height);
    // At 100 x 50 pixels and 24 bits a row takes 304 bytes, so at least 15200 are reserved even
    // when the header reports fewer.
    std::uint64_t size = header.biSizeImage > needed ? header.biSizeImage : needed;
    return size > 0xFFFFFFFFull ? 0 : size;
}

// Second pass: writes the adjusted header into the enlarged block, then lets GetDIBits fill in the
// colours and pixels. The block is locked afresh because resizing may have moved it.
bool FillPixelBits(HDC screen, HBITMAP bitmap, HGLOBAL block, const BITMAPINFOHEADER& header,
                   int height) {
    LockedBlock locked(block);
    if (locked.Data() == nullptr) {
        return false;
    }
    std::memcpy(locked.Data(), &header, sizeof(header));
    // Pixels follow the header and the colour table directly; the readers of the block compute the
    // same offset, so the three places must agree.
    unsigned char* bits = locked.Data() + header.biSize + DibColorTableSize(header);
    int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), bits,
                          reinterpret_cast<LPBITMAPINFO>(locked.Data()), DIB_RGB_COLORS);
    // GetDIBits returns the number of rows it copied, and 0 when it failed.
    return lines != 0;
}

// Unpacks one row of 1-, 4- or 8-bit indexes into one byte per pixel.
void UnpackIndexes(const unsigned char* row, int bitCount, int width, unsigned char* out) {
    for (int x = 0; x < width; ++x) {
        switch (bitCount) {
        case 8:
            out[x] = row[x];
            break;
        case 4:
            // The left pixel of a pair sits in the high half of the byte: 0x3A unpacks to 3, then
            // 10.
            out[x] = static_cast<unsigned char>((x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4));
            break;
        default:
            // The leftmost of eight pixels is the top bit: for x = 10 this reads byte 1 and shifts
            // it by 7 - 2 = 5.
            out[x] = static_cast<unsigned char>((row[x / 8] >> (7 - x % 8)) & 1);
            break;
        }
    }
}

// A colour-mapped record from a packed bitmap of 8 bits or fewer: the colour table split into
// the three maps, one index byte per pixel, rows unpadded in the packed bitmap's order.
bool FillColorMappedRecord(ZelMMediaXGrabImage& record, const unsigned char* block,
                           std::uint64_t blockSize, int width, int height) {
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    int bitCount = header->biBitCount;
    std::uint64_t tableBytes = DibColorTableSize(*header);
    std::uint64_t rowBytes = DibRowBytes(width, bitCount);
    std::uint64_t offset = header->biSize + tableBytes;
    std::uint64_t pixels = RecordPixels(width, height);
    // Testing for zero pixels first also ensures a positive height for the size product. 10 x 2
    // pixels at 8 bits need 40 + 1024 + 2 x 12 = 1088 bytes in the block; a shorter block is
    // refused before any row is read.
    if (pixels == 0 || pixels > UINT_MAX || offset + rowBytes * height > blockSize) {
        return false;
    }
    // Entries that the table does not supply stay black.
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(block + header->biSize);
    std::uint64_t entries = tableBytes / sizeof(RGBQUAD);
    // The cap of 256 matters because a colours-used count may announce up to 65535 entries, more
    // than the maps hold.
    for (std::uint64_t i = 0; i < entries && i < 256; ++i) {
        red[i] = table[i].rgbRed;
        green[i] = table[i].rgbGreen;
        blue[i] = table[i].rgbBlue;
    }
    unsigned char* indexes = new (std::nothrow) unsigned char[pixels];
    if (indexes == nullptr) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        // Source and target advance by different steps: with 10 pixels at 8 bits, 12 bytes per
        // padded row in the block and 10 in the index array.
        UnpackIndexes(block + offset + rowBytes * y, bitCount, width,
                      indexes + static_cast<std::uint64_t>(width) * y);
    }
    record.SetType(XGrabColorMapped);
    record.SetSize(width, height);
    record.SetColorMap(red, green, blue);
    record.SetData(indexes, static_cast<unsigned int>(pixels));
    delete[] indexes;
    unsigned char* stored = nullptr;
    // Comparing the stored size with the expected one is how a failed SetData is noticed.
    return record.GetData(stored) == static_cast<int>(pixels);
}

// Keeps the packed rows as they are, padded and in blue, green, red order; ConvertPixels drops the
// padding and swaps the channels later. Bits that would reach past the block are refused.
bool FillTrueColorRecord(ZelMMediaXGrabImage& record, const unsigned char* block,
                         std::uint64_t blockSize, int width, int height) {
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    std::uint64_t offset = header->biSize + DibColorTableSize(*header);
    std::uint64_t size = header->biSizeImage;
    if (offset + size > blockSize || size > UINT_MAX) {
        return false;
    }
    record.SetType(XGrabTrueColor);
    record.SetSize(width, height);
    record.SetData(block + offset, static_cast<unsigned int>(size));
    unsigned char* stored = nullptr;
    return size == 0 || record.GetData(stored) == static_cast<int>(size);
}

// Writes the pixels of a record as 3 or 4 bytes each; the record's size and type are valid and
// its buffer is long enough.
void ConvertPixels(ZelMMediaXGrabImage& image, const unsigned char* source, int channels,
                   unsigned char* out) {
    int width = image.GetWidth(), height = image.GetHeight();
    if (image.GetType() == XGrabColorMapped) {
        unsigned char *red = nullptr, *green = nullptr, *blue = nullptr;
        image.GetColorMap(red, green, blue);
        std::uint64_t pixels = RecordPixels(width, height);
        for (std::uint64_t i = 0; i < pixels; ++i) {
            unsigned char k = source[i];
            out[0] = red[k];
            out[1] = green[k];
            out[2] = blue[k];
            if (channels == 4) {
                out[3] = 255;
            }
            out += channels;
        }
        return;
    }
    // Bytes to skip between rows: at width 5 a row occupies 16 bytes, 15 of them pixels, so the
    // padding is 1.
    std::uint64_t padding = DibRowBytes(width, 24) - 3 * static_cast<std::uint64_t>(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Packed 24-bit pixels are stored blue first, so the outer two bytes change places.
            out[0] = source[2];
            out[1] = source[1];
            out[2] = source[0];
            if (channels == 4) {
                out[3] = 255;
            }
            source += 3;
            out += channels;
        }
        // No skip follows the last row, since RecordBytesNeeded accepts data that ends with its
        // final pixel.
        if (y + 1 < height) {
            source += padding;
        }
    }
}

// The byte count of the record's pixels at 3 or 4 bytes each; 0 when the record has no pixels,
// its data is shorter than its type and size call for, or the count exceeds 32 bits.
std::uint64_t ConvertedBytes(ZelMMediaXGrabImage& image, int channels) {
    unsigned char* data = nullptr;
    // Going through unsigned int keeps a size above the int range from being sign-extended into a
    // huge 64-bit value.
    std::uint64_t size = static_cast<unsigned int>(image.GetData(data));
    int width = image.GetWidth(), height = image.GetHeight();
    std::uint64_t outBytes = RecordPixels(width, height) * static_cast<std::uint64_t>(channels);
    bool mapped = image.GetType() == XGrabColorMapped;
    // For a true-colour record of 5 x 2 pixels and 4 channels the result is 40, provided that at
    // least 31 source bytes are present.
    if (outBytes == 0 || outBytes > UINT_MAX || data == nullptr ||
        size < RecordBytesNeeded(mapped, width, height)) {
        return 0;
    }
    return outBytes;
}

// Replaces the record's data with the converted pixels and returns the record's own pointer to
// them, so the caller must not delete it. Null means that the data was too short, the result too
// large or memory lacking.
unsigned char* Convert(ZelMMediaXGrabImage& image, int channels) {
    unsigned char* data = nullptr;
    image.GetData(data);
    if (RecordPixels(image.GetWidth(), image.GetHeight()) == 0) {
        // Nothing to convert: the record keeps its data.
        return data;
    }
    std::uint64_t outBytes = ConvertedBytes(image, channels);
    if (outBytes == 0) {
        return nullptr;
    }
    // A separate buffer is needed because the output can be larger than the source, and writing in
    // place would overwrite pixels not yet read.
    unsigned char* out = new (std::nothrow) unsigned char[outBytes];
    if (out == nullptr) {
        return nullptr;
    }
    ConvertPixels(image, data, channels, out);
    image.SetData(out, static_cast<unsigned int>(outBytes));
    delete[] out;
    unsigned char* converted = nullptr;
    image.GetData(converted);
    // SetData keeps the old buffer when it cannot get memory.
    return converted != data ? converted : nullptr;
}

// A new RGBA image of the record, converted straight into the image's own pixels; null when
// the record cannot be converted or no memory can be had.
ZelPixelImage* ConvertToPixelImage(ZelMMediaXGrabImage& record) {
    const int channels = ZelMMediaCapture::FormatBytesPerPixel(ZelPixelImageRGBA32);
    if (ConvertedBytes(record, channels) == 0) {
        return nullptr;
    }
    HostRef<ZelPixelImage> image(new (std::nothrow) ZelPixelImage(
        record.GetWidth(), record.GetHeight(), ZelPixelImageRGBA32));
    if (!image || image->GetFormat() == ZelPixelImageNotCreated) {
        return nullptr;
    }
    unsigned char* data = nullptr;
    record.GetData(data);
    ConvertPixels(record, data, channels, image->GetPixelsToModify());
    return image.release();
}

} // namespace

// Copies the visible part of a screen rectangle into a new bitmap that the caller owns. The bitmap
// has the clipped size: (-20, 10) - (300, 210) gives 300 x 200 pixels on a screen large enough for
// the rest. Null means an empty or off-screen rectangle, or a failed system call.
HBITMAP CaptureScreenRect(const RECT& rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return nullptr;
    }
    ScreenDc screen;
    if (screen.Get() == nullptr) {
        return nullptr;
    }
    // Declared after the screen context, so it is deleted before that one is released.
    MemoryDc memory(screen.Get());
    if (memory.Get() == nullptr) {
        return nullptr;
    }
    ClippedArea area;
    if (!ClipToScreen(rect.left, rect.top, rect.right, rect.bottom,
                      GetDeviceCaps(screen.Get(), HORZRES), GetDeviceCaps(screen.Get(), VERTRES),
                      area)) {
        return nullptr;
    }
    // Made compatible with the screen, not with the memory context: a new memory context holds a
    // monochrome bitmap, and the capture would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(screen.Get(), area.width, area.height);
    if (bitmap == nullptr) {
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(memory.Get(), bitmap);
    if (previous == nullptr) {
        DeleteObject(bitmap);
        return nullptr;
    }
    BOOL copied = BitBlt(memory.Get(), 0, 0, area.width, area.height, screen.Get(), area.left,
                         area.top, SRCCOPY);
    // The cursor is drawn after the copy, which would otherwise paint over it.
    if (copied && ModuleState().cursorGrab) {
        DrawCursorInto(memory.Get(), area.left, area.top);
    }
    // The bitmap must leave the context before it is deleted or handed on: GetDIBits requires a
    // bitmap that is not selected into a context.
    SelectObject(memory.Get(), previous);
    if (!copied) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

// The picture is read from the screen at the window's outer rectangle, so borders are included and
// so is whatever covers the window at that moment.
HBITMAP CaptureWindow(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    RECT rect;
    if (!GetWindowRect(window, &rect)) {
        return nullptr;
    }
    return CaptureScreenRect(rect);
}

// Takes over the bitmap, which then belongs to the module state; the previous one is deleted, so
// handles to it become invalid. Storing the same handle again deletes nothing, and null leaves the
// stored bitmap in place and returns 0.
int StoreLastBitmap(HBITMAP bitmap) {
    GrabState& state = ModuleState();
    if (bitmap == nullptr) {
        return 0;
    }
    if (state.lastBitmap != nullptr && state.lastBitmap != bitmap) {
        DeleteObject(state.lastBitmap);
    }
    state.lastBitmap = bitmap;
    return 1;
}

HCURSOR GetCursorUnderPointer() {
    POINT pointer = {0, 0};
    GetCursorPos(&pointer);
    HWND window = WindowFromPoint(pointer);
    DWORD owner = GetWindowThreadProcessId(window, nullptr);
    DWORD self = GetCurrentThreadId();
    if (owner == self) {
        return GetCursor();
    }
    // GetCursor reports the cursor of the calling thread's input state. Joining the input of the
    // thread that owns the window makes its cursor visible here; the link is undone right after
    // the query so that the two threads do not go on sharing input state.
    if (!AttachThreadInput(self, owner, TRUE)) {
        return nullptr;
    }
    HCURSOR cursor = GetCursor();
    AttachThreadInput(self, owner, FALSE);
    return cursor;
}

DWORD DibColorTableSize(const BITMAPINFOHEADER& header) {
    return ColorTableBytes(header.biClrUsed, header.biBitCount);
}

// Works in two passes: QueryPackedHeader completes the header in a small block, then the block
// grows to the full size and FillPixelBits adds colours and pixels. The result is one moveable
// block of header, colour table and rows, which the caller frees with GlobalFree. Each failure
// after the first allocation frees the block and returns null.
HGLOBAL BitmapToPackedDib(HBITMAP bitmap) {
    BITMAP info;
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) {
        return nullptr;
    }
    unsigned int depth = static_cast<WORD>(info.bmPlanes * info.bmBitsPixel);
    BITMAPINFOHEADER header = PackedHeader(info, PackedDibBitCount(depth));
    ScreenDc screen;
    if (screen.Get() == nullptr) {
        return nullptr;
    }
    // Must cover both GetDIBits passes, and ends before the screen context does because it is
    // declared later.
    DefaultPaletteSelection palette(screen.Get());
    HGLOBAL block = QueryPackedHeader(screen.Get(), bitmap, header);
    if (block == nullptr) {
        return nullptr;
    }
    std::uint64_t imageBytes = PackedImageBytes(header);
    // For 100 x 50 pixels at 24 bits this is 40 + 0 + 15200 = 15240 bytes. The sum is kept in 64
    // bits so that the limit below can be tested.
    std::uint64_t total = sizeof(BITMAPINFOHEADER) + DibColorTableSize(header) + imageBytes;
    if (imageBytes == 0 || total > 0xFFFFFFFFull) {
        GlobalFree(block);
        return nullptr;
    }
    header.biSizeImage = static_cast<DWORD>(imageBytes);
    HGLOBAL grown = GlobalReAlloc(block, static_cast<SIZE_T>(total), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (grown == nullptr) {
        // A failed GlobalReAlloc leaves the old block allocated, so it is the old handle that must
        // be freed.
        GlobalFree(block);
        return nullptr;
    }
    if (!FillPixelBits(screen.Get(), bitmap, grown, header, info.bmHeight)) {
        GlobalFree(grown);
        return nullptr;
    }
    return grown;
}

int MakeGrabImageFromLastBitmap(ZelMMediaXGrabImage*& image) {
    GrabState& state = ModuleState();
    // The record is created before anything can fail, so the caller has to delete it even when 0
    // is returned.
    image = new (std::nothrow) ZelMMediaXGrabImage();
    if (image == nullptr || state.lastBitmap == nullptr) {
        return 0;
    }
    BITMAP info;
    if (GetObjectW(state.lastBitmap, sizeof(info), &info) == 0) {
        return 0;
    }
    HGLOBAL block = BitmapToPackedDib(state.lastBitmap);
    if (block == nullptr) {
        return 0;
    }
    bool filled = false;
    {
        // This holder has its own scope so that the block is unlocked before GlobalFree.
        LockedBlock locked(block);
        if (locked.Data() != nullptr) {
            // GlobalSize may exceed the size requested, so it serves as an upper bound for reads,
            // not as the pixel count.
            std::uint64_t blockSize = GlobalSize(block);
            const BITMAPINFOHEADER* header =
                reinterpret_cast<const BITMAPINFOHEADER*>(locked.Data());
            filled = header->biBitCount <= 8
                         ? FillColorMappedRecord(*image, locked.Data(), blockSize, info.bmWidth,
                                                 info.bmHeight)
                         : FillTrueColorRecord(*image, locked.Data(), blockSize, info.bmWidth,
                                               info.bmHeight);
        }
    }
    GlobalFree(block);
    return filled ? 1 : 0;
}

// Returns the shared state itself, so a later call changes the values seen through an earlier
// reference. Without a screen context the values last read remain.
ZelMMediaDisplayResolution& GetDisplayInfos() {
    GrabState& state = ModuleState();
    ScreenDc screen;
    if (screen.Get() != nullptr) {
        state.displayResolution.bitsPerPixel = GetDeviceCaps(screen.Get(), BITSPIXEL);
        state.displayResolution.width = GetDeviceCaps(screen.Get(), HORZRES);
        state.displayResolution.height = GetDeviceCaps(screen.Get(), VERTRES);
        state.displayResolution.refreshRate = GetDeviceCaps(screen.Get(), VREFRESH);
    }
    return state.displayResolution;
}

void SetCursorGrab(int on) {
    ModuleState().cursorGrab = on != 0;
}

void ResetDisplayResolution() {
    ModuleState().displayResolution = ZelMMediaDisplayResolution{0, 0, 0, 0};
}

unsigned char* ConvertToRGBA(ZelMMediaXGrabImage& image) {
    return Convert(image, ZelMMediaCapture::FormatBytesPerPixel(ZelPixelImageRGBA32));
}

unsigned char* ConvertToRGB(ZelMMediaXGrabImage& image) {
    return Convert(image, ZelMMediaCapture::FormatBytesPerPixel(ZelPixelImageRGB24));
}

ZelPixelImage* MakePixelImageFromLastBitmap() {
    ZelMMediaXGrabImage* record = nullptr;
    ZelPixelImage* image = nullptr;
    // Both tests precede the conversion, yet the record is deleted on every path, since a failed
    // call may also have created one. The image has its own pixels and outlives it.
    if (MakeGrabImageFromLastBitmap(record) == 1 && record != nullptr) {
        image = ConvertToPixelImage(*record);
    }
    delete record;
    return image;
}

} // namespace ZelMMediaGrab

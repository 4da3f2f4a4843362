// BMP files of the reference host's pixel images.
//
// Written: format 0 as 8-bit with a grey palette, format 2 as 24-bit, format 3 as 32-bit with a
// version-4 header whose bit fields name the alpha byte, so that alpha reads back exactly. Rows
// go bottom first, each padded to a multiple of 4 bytes. Read: 8-bit palette files (format 0
// when the palette is grey, format 2 otherwise), 24-bit, and 32-bit files either plain (alpha
// taken as given unless every alpha byte is zero, which plain writers use for "no alpha") or
// with byte-aligned bit fields; bottom-up or top-down rows. Any field that does not fit the file
// gives null; no read goes past the bytes of the file. Files are written through RefAtomicFile.
#include "BmpFile.h"

#include "RefAtomicFile.h"
#include "host/ZelPixelImage.h"
#include "host/ZelString.h"
#include "refhost/PixelFormat.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using ZelRefHost::PixelFormat;

// Converts between BMP bytes and pixel images, and changes the resolution stored in an existing
// file. Reading goes through ReadWholeFile, ParseHeaders and DecodeImage; ParseHeaders checks
// sizes and offsets into a BmpLayout, and the decoding relies on those checks. Writing goes from
// WriteBMPPixelImage through RefWriteBmpStream to RefWriteBmpHeaders and then RefWriteBmpRows, an
// order that anyone calling the last two directly must keep. Image rows in memory run bottom first
// and without padding, so writing needs no reordering while top-down files are flipped on reading.
const std::uint32_t kFileHeaderSize = 14;
const std::uint32_t kInfoHeaderSize = 40;
const std::uint32_t kV4HeaderSize = 108;
const std::uint32_t kPlainRgb = 0;
const std::uint32_t kBitFields = 3;
const std::uint32_t kSrgbSpace = 0x73524742; // 'sRGB'

std::uint16_t Read16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift; as a plain int, a top byte of 128 or more would be
// shifted into the sign bit.
std::uint32_t Read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put16(unsigned char* p, std::uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Rounds up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 units, 12
// bytes. The 64-bit arithmetic keeps the largest widths from overflowing.
std::uint64_t RowBytes(std::uint64_t width, unsigned bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

std::int32_t PixelsPerMetre(float millimetres) {
    // Written as a negation so that NaN is caught along with zero and negative sizes; 0 stands for
    // an unknown resolution.
    if (!(millimetres > 0.0f))
        return 0;
    // Adding a half rounds to the nearest whole number: 0.25 mm gives 4000.5, stored as 4000
    // pixels per metre. A result beyond the signed 32-bit field becomes 0 as well.
    const double value = 1000.0 / millimetres + 0.5;
    return value > 2147483647.0 ? 0 : static_cast<std::int32_t>(value);
}

// The whole file in memory; null when it cannot be read.
struct FileBytes {
    // Owned by this struct and freed by its destructor, so a BmpLayout's palette pointer is valid
    // only while the FileBytes lives. Pass it by reference: a copy would free the same buffer
    // twice.
    unsigned char* data = nullptr;
    std::uint64_t size = 0;
    ~FileBytes() { std::free(data); }
};

bool ReadWholeFile(const char* path, FileBytes& file) {
    FILE* stream = std::fopen(path, "rb");
    if (!stream)
        return false;
    // Only plain files: a folder opens too, but its "size" is no byte count.
    struct stat info;
    bool ok = fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
    // Each step runs only if those before it succeeded, and all paths from here reach the one
    // fclose below.
    ok = ok && std::fseek(stream, 0, SEEK_END) == 0;
    const long long size = ok ? ftello(stream) : -1;
    // An empty file is refused here, so the allocation below has a size of at least one byte.
    ok = ok && size > 0 && std::fseek(stream, 0, SEEK_SET) == 0;
    if (ok) {
        file.data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
        // A short read counts as failure; the buffer then stays with file, whose destructor frees
        // it.
        ok = file.data && std::fread(file.data, 1, static_cast<std::size_t>(size), stream) ==
                              static_cast<std::size_t>(size);
        file.size = static_cast<std::uint64_t>(size);
    }
    std::fclose(stream);
    return ok;
}

// Byte position of a channel in a 32-bit pixel for a mask of one whole byte; -1 for a zero
// mask, -2 for any other mask.
int MaskByte(std::uint32_t mask) {
    if (mask == 0)
        return -1;
    // 0x00FF0000 equals 0xFF shifted by 16, so it gives byte 2; a mask such as 0x0000F800 matches
    // no whole byte and gives -2.
    for (int i = 0; i < 4; ++i)
        if (mask == 0xFFu << (8 * i))
            return i;
    return -2;
}

// What ParseHeaders learnt about a file. The fields are fit for decoding only after it returned
// true, as it fills them while still checking.
struct BmpLayout {
    std::int32_t width = 0;
    std::int32_t height = 0; // always positive here
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint64_t pixelOffset = 0;
    std::uint64_t rowBytes = 0;
    const unsigned char* palette = nullptr;
    // The entries that really lie in the file; DecodeRow checks pixel indices against it.
    std::uint32_t paletteCount = 0;
    // The defaults are the order of plain 32-bit files; ReadMasks replaces them for files with bit
    // fields.
    int byteOf[4] = {2, 1, 0, 3}; // file byte of R, G, B, A in a 32-bit pixel (-1: none)
    bool plainAlpha = false;      // 32-bit without bit fields
    std::int32_t xPerMetre = 0;
    std::int32_t yPerMetre = 0;
};

bool ReadMasks(const FileBytes& file, std::uint32_t headerSize, BmpLayout& layout) {
    // Masks of a 40-byte header follow it; larger headers hold them at the same place.
    const std::uint64_t at = kFileHeaderSize + kInfoHeaderSize;
    // Only headers of 56 bytes or more have room for an alpha mask. The masks start at byte 54, so
    // three end at byte 66 and four at byte 70.
    const std::uint64_t count = headerSize >= 56 ? 4 : 3;
    if (at + 4 * count > file.size || (headerSize < 52 && at + 12 > file.size))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        layout.byteOf[i] = MaskByte(Read32(file.data + at + 4 * i));
        // A colour channel must have a mask, while a zero alpha mask is accepted and means that
        // the picture has no alpha.
        if (layout.byteOf[i] == -2 || (i < 3 && layout.byteOf[i] < 0))
            return false;
    }
    // Without this the default of 3 would remain, and the unused fourth byte would be decoded as
    // alpha.
    if (count == 3)
        layout.byteOf[3] = -1;
    // Two channels may not share a byte; a missing alpha (-1) is left out of the comparison.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (layout.byteOf[i] >= 0 && layout.byteOf[i] == layout.byteOf[j])
                return false;
    return true;
}

bool ParseHeaders(const FileBytes& file, BmpLayout& layout) {
    const unsigned char* p = file.data;
    // The size is tested first: the fixed fields read below all lie within these 54 bytes.
    if (file.size < kFileHeaderSize + kInfoHeaderSize || p[0] != 'B' || p[1] != 'M')
        return false;
    layout.pixelOffset = Read32(p + 10);
    const std::uint32_t headerSize = Read32(p + 14);
    // Summed in 64 bits, since a header size near the 32-bit limit would otherwise wrap round to a
    // small number and pass.
    if (headerSize < kInfoHeaderSize || kFileHeaderSize + std::uint64_t(headerSize) > file.size)
        return false;
    layout.width = static_cast<std::int32_t>(Read32(p + 18));
    const std::int32_t height = static_cast<std::int32_t>(Read32(p + 22));
    const std::uint16_t planes = Read16(p + 26);
    layout.bitCount = Read16(p + 28);
    const std::uint32_t compression = Read32(p + 30);
    layout.xPerMetre = static_cast<std::int32_t>(Read32(p + 38));
    layout.yPerMetre = static_cast<std::int32_t>(Read32(p + 42));
    const std::uint32_t colorsUsed = Read32(p + 46);
    // INT32_MIN is refused because it has no positive counterpart, so the negation below would
    // overflow.
    if (planes != 1 || layout.width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    // A negative height marks rows stored top first; its sign is kept here and its magnitude in
    // height.
    layout.topDown = height < 0;
    layout.height = height < 0 ? -height : height;
    if (layout.bitCount == 8) {
        if (compression != kPlainRgb || colorsUsed > 256)
            return false;
        // Zero colours used means the full palette of 256 entries.
        layout.paletteCount = colorsUsed ? colorsUsed : 256;
        // The palette follows the header directly, four bytes per entry: with a 40-byte header it
        // starts at byte 54, and 256 entries end at byte 1078.
        const std::uint64_t paletteAt = kFileHeaderSize + std::uint64_t(headerSize);
        if (paletteAt + 4ull * layout.paletteCount > file.size)
            return false;
        layout.palette = p + paletteAt;
    } else if (layout.bitCount == 24) {
        if (compression != kPlainRgb)
            return false;
    } else if (layout.bitCount == 32) {
        if (compression == kBitFields) {
            if (!ReadMasks(file, headerSize, layout))
                return false;
        } else if (compression == kPlainRgb) {
            layout.plainAlpha = true;
        } else {
            return false;
        }
    } else {
        return false;
    }
    layout.rowBytes = RowBytes(static_cast<std::uint64_t>(layout.width), layout.bitCount);
    // Cannot overflow: even the largest width and height at 32 bits per pixel stay just below 2 to
    // the power 64.
    const std::uint64_t pixelBytes = layout.rowBytes * static_cast<std::uint64_t>(layout.height);
    // The offset is compared with the file size before the subtraction, which would otherwise
    // wrap. Comparing with the remainder also avoids adding two large numbers.
    return layout.pixelOffset >= kFileHeaderSize + std::uint64_t(headerSize) &&
           layout.pixelOffset <= file.size && pixelBytes <= file.size - layout.pixelOffset;
}

bool PaletteIsGrey(const BmpLayout& layout) {
    for (std::uint32_t i = 0; i < layout.paletteCount; ++i) {
        // An entry holds blue, green, red and a fourth byte, which takes no part in the
        // comparison.
        const unsigned char* entry = layout.palette + 4 * i;
        if (entry[0] != entry[1] || entry[1] != entry[2])
            return false;
    }
    return true;
}

bool DecodeRow(const BmpLayout& layout, const unsigned char* in, PixelFormat format,
               unsigned char* out) {
    const std::int32_t width = layout.width;
    if (layout.bitCount == 8) {
        for (std::int32_t x = 0; x < width; ++x) {
            const unsigned index = in[x];
            // A palette may be shorter than 256 entries: with 16 of them, a pixel value of 16
            // fails the whole picture rather than reading beyond the palette.
            if (index >= layout.paletteCount)
                return false;
            const unsigned char* entry = layout.palette + 4 * index;
            if (format == PixelFormat::Grey) {
                out[x] = entry[0];
            } else {
                out[3 * x] = entry[2];
                out[3 * x + 1] = entry[1];
                out[3 * x + 2] = entry[0];
            }
        }
    } else if (layout.bitCount == 24) {
        for (std::int32_t x = 0; x < width; ++x, in += 3, out += 3) {
            // The file stores blue first and the image red first, so the outer bytes change
            // places.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    } else {
        // Channels are picked through byteOf, which covers both plain files and bit fields; a
        // channel without a byte becomes 255, which makes a picture without an alpha mask opaque.
        for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4)
            for (int c = 0; c < 4; ++c)
                out[c] = layout.byteOf[c] >= 0 ? in[layout.byteOf[c]] : 255;
    }
    return true;
}

// Plain 32-bit writers leave the fourth byte zero; such a picture is opaque.
void OpaqueWhenAlphaUnused(ZelPixelImage* image) {
    int width = 0, height = 0;
    image->GetSize(width, height);
    unsigned char* pixels = image->GetPixelsToModify();
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // One non-zero alpha byte is enough to leave the picture untouched, so the loop that writes
    // must wait until this one has seen all pixels.
    for (std::size_t i = 0; i < count; ++i)
        if (pixels[4 * i + 3] != 0)
            return;
    for (std::size_t i = 0; i < count; ++i)
        pixels[4 * i + 3] = 255;
}

ZelPixelImage* DecodeImage(const FileBytes& file, const BmpLayout& layout) {
    // 32-bit files keep this format even when they have no alpha mask.
    PixelFormat format = PixelFormat::Rgba;
    if (layout.bitCount == 8)
        format = PaletteIsGrey(layout) ? PixelFormat::Grey : PixelFormat::Rgb;
    else if (layout.bitCount == 24)
        format = PixelFormat::Rgb;
    ZelPixelImage* image = new (std::nothrow)
        ZelPixelImage(layout.width, layout.height, ZelRefHost::HostFormat(format));
    if (!image)
        return nullptr;
    // Checked before the pixels are touched: a constructor returns no result, so the format tells
    // whether the image was created.
    if (image->GetFormat() == ZelPixelImageNotCreated) {
        image->Release();
        return nullptr;
    }
    const std::size_t outRow = static_cast<std::size_t>(layout.width) *
                               static_cast<std::size_t>(ZelRefHost::BytesPerPixel(format));
    unsigned char* pixels = image->GetPixelsToModify();
    for (std::int32_t y = 0; y < layout.height; ++y) {
        // Image row 0 is the bottom row. In a top-down file of height 3 it is file row 2, and
        // image row 2 is file row 0.
        const std::int32_t fileRow = layout.topDown ? layout.height - 1 - y : y;
        // File rows are stepped with their padding and image rows without it: a 24-bit row 3
        // pixels wide takes 12 bytes in the file and 9 in the image.
        const unsigned char* in =
            file.data + layout.pixelOffset + static_cast<std::uint64_t>(fileRow) * layout.rowBytes;
        // A bad palette index may turn up after rows have been decoded; the half-filled image is
        // released, not returned.
        if (!DecodeRow(layout, in, format, pixels + static_cast<std::size_t>(y) * outRow)) {
            image->Release();
            return nullptr;
        }
    }
    // Files with bit fields are left out: there a mask names the alpha byte, so an alpha of zero
    // throughout is meant and stays.
    if (layout.bitCount == 32 && layout.plainAlpha)
        OpaqueWhenAlphaUnused(image);
    // The inverse of PixelsPerMetre: 4000 per metre gives 0.25 mm. Zero or negative values leave
    // the image's own pixel size as it is.
    if (layout.xPerMetre > 0)
        image->SetXPixelSize(1000.0f / static_cast<float>(layout.xPerMetre));
    if (layout.yPerMetre > 0)
        image->SetYPixelSize(1000.0f / static_cast<float>(layout.yPerMetre));
    return image;
}

// The counterpart of DecodeRow. It writes just the pixel bytes and leaves the padding to the
// caller. The last branch expects four bytes per pixel; grey with alpha must have been refused
// before, as BitCountOf lets its callers do.
void EncodeRow(const unsigned char* in, std::int32_t width, PixelFormat format,
               unsigned char* out) {
    if (format == PixelFormat::Grey) {
        std::memcpy(out, in, static_cast<std::size_t>(width));
    } else if (format == PixelFormat::Rgb) {
        for (std::int32_t x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    } else {
        for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
}

// File header, info header, then bit fields (32-bit) or the grey palette (8-bit).
std::size_t BuildHeaders(int width, int height, float xPixelSize, float yPixelSize,
                         unsigned bitCount, std::uint64_t pixelBytes, unsigned char* headers) {
    // The pixel offset follows from these sizes: 14 + 40 + 1024 = 1078 for 8-bit, 54 for 24-bit
    // and 14 + 108 = 122 for 32-bit.
    const std::uint32_t infoSize = bitCount == 32 ? kV4HeaderSize : kInfoHeaderSize;
    const std::uint32_t paletteSize = bitCount == 8 ? 256 * 4 : 0;
    const std::uint32_t offset = kFileHeaderSize + infoSize + paletteSize;
    // Fields not set below, such as the reserved ones and the fourth byte of palette entries, rely
    // on being zero here.
    std::memset(headers, 0, offset);
    headers[0] = 'B';
    headers[1] = 'M';
    const std::uint64_t fileSize = offset + pixelBytes;
    // A size that does not fit 32 bits is written as 0, here and for the pixel bytes below;
    // ParseHeaders reads neither field and works from width, height and offset.
    Put32(headers + 2, fileSize > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(fileSize));
    Put32(headers + 10, offset);
    unsigned char* info = headers + kFileHeaderSize;
    Put32(info, infoSize);
    Put32(info + 4, static_cast<std::uint32_t>(width));
    // A positive height declares the rows bottom first, which is the order RefWriteBmpRows is
    // given them in.
    Put32(info + 8, static_cast<std::uint32_t>(height));
    Put16(info + 12, 1);
    Put16(info + 14, bitCount);
    Put32(info + 16, bitCount == 32 ? kBitFields : kPlainRgb);
    Put32(info + 20, pixelBytes > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(pixelBytes));
    Put32(info + 24, static_cast<std::uint32_t>(PixelsPerMetre(xPixelSize)));
    Put32(info + 28, static_cast<std::uint32_t>(PixelsPerMetre(yPixelSize)));
    if (bitCount == 8) {
        Put32(info + 32, 256);
        unsigned char* palette = info + kInfoHeaderSize;
        // Entry i is grey level i, so EncodeRow can copy grey pixels unchanged as indices and
        // PaletteIsGrey recognises the file on reading.
        for (int i = 0; i < 256; ++i)
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] =
                static_cast<unsigned char>(i);
    } else if (bitCount == 32) {
        // The masks lie at file byte 54, where ReadMasks looks for them, and must agree with
        // EncodeRow: blue in byte 0, green in 1, red in 2, alpha in 3.
        Put32(info + 40, 0x00FF0000u);
        Put32(info + 44, 0x0000FF00u);
        Put32(info + 48, 0x000000FFu);
        Put32(info + 52, 0xFF000000u);
        Put32(info + 56, kSrgbSpace);
    }
    return offset;
}

} // namespace

ZelPixelImage* ZelPixelImage::CreateFromFile(const ZelString& path, ZelReadOnlyState, int) {
    // Must outlive layout, whose palette pointer leads into these bytes.
    FileBytes file;
    if (!ReadWholeFile(path.CastToCharPtr(), file))
        return nullptr;
    BmpLayout layout;
    if (!ParseHeaders(file, layout))
        return nullptr;
    return DecodeImage(file, layout);
}

namespace {

// Bits per pixel of a format the writer takes; 0 for grey with alpha, which BMP files do not
// hold.
unsigned BitCountOf(PixelFormat format) {
    if (format == PixelFormat::GreyAlpha)
        return 0;
    return 8u * static_cast<unsigned>(ZelRefHost::BytesPerPixel(format));
}

} // namespace

bool RefWriteBmpHeaders(std::FILE* stream, int width, int height, PixelFormat format,
                        float xPixelSize, float yPixelSize) {
    const unsigned bitCount = BitCountOf(format);
    // Refused before anything is written, so a format or size that BMP cannot hold leaves the
    // stream as it was.
    if (bitCount == 0 || width < 1 || height < 1) {
        errno = EINVAL;
        return false;
    }
    const std::uint64_t rowBytes = RowBytes(static_cast<std::uint64_t>(width), bitCount);
    // Room for the larger info header and the palette together, more than any single format uses.
    unsigned char headers[kFileHeaderSize + kV4HeaderSize + 256 * 4];
    const std::size_t headerBytes =
        BuildHeaders(width, height, xPixelSize, yPixelSize, bitCount,
                     rowBytes * static_cast<std::uint64_t>(height), headers);
    return std::fwrite(headers, 1, headerBytes, stream) == headerBytes;
}

bool RefWriteBmpRows(std::FILE* stream, const unsigned char* pixels, int width, int count,
                     PixelFormat format) {
    // No state is kept between calls, so a picture may be written in several runs of rows, bottom
    // ones first, as long as the counts add up to the height given in the headers.
    const unsigned bitCount = BitCountOf(format);
    if (bitCount == 0 || width < 1) {
        errno = EINVAL;
        return false;
    }
    // A file row larger than the address space (a 32-bit build) cannot be held in memory.
    const std::uint64_t fileRow = RowBytes(static_cast<std::uint64_t>(width), bitCount);
    if (fileRow > std::numeric_limits<std::size_t>::max()) {
        errno = ENOMEM;
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(fileRow);
    // Zeroed once for all rows: EncodeRow does not touch the padding, so those bytes stay zero in
    // each row written.
    unsigned char* row = static_cast<unsigned char*>(std::calloc(rowBytes, 1));
    if (!row) {
        errno = ENOMEM;
        return false;
    }
    const std::size_t imageRow = static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(ZelRefHost::BytesPerPixel(format));
    bool ok = true;
    // Stops at the first short write; the rows written before it remain in the stream.
    for (int y = 0; ok && y < count; ++y) {
        EncodeRow(pixels + static_cast<std::size_t>(y) * imageRow, width, format, row);
        ok = std::fwrite(row, 1, rowBytes, stream) == rowBytes;
    }
    std::free(row);
    return ok;
}

bool RefWriteBmpStream(const ZelPixelImage* image, std::FILE* stream) {
    if (!image || !stream || !image->GetPixelsToRead())
        return false;
    PixelFormat format;
    if (!ZelRefHost::PixelFormatOf(image->GetFormat(), format)) {
        errno = EINVAL;
        return false;
    }
    int width = 0, height = 0;
    image->GetSize(width, height);
    // The headers must come first, and the rows are skipped if they fail.
    return RefWriteBmpHeaders(stream, width, height, format, image->GetXPixelSize(),
                              image->GetYPixelSize()) &&
           RefWriteBmpRows(stream, image->GetPixelsToRead(), width, height, format);
}

// Written under a temporary name beside path and renamed onto it when complete: path holds the
// whole picture or what it held before, and a link at either name is never written through.
int WriteBMPPixelImage(const ZelPixelImage* image, const char* path, int) {
    // Tested before the file is created, so a missing image or one without pixels leaves nothing
    // on disk to undo.
    if (!image || !path || !image->GetPixelsToRead())
        return 0;
    RefAtomicFile file;
    if (!file.Create(path))
        return 0;
    if (!RefWriteBmpStream(image, file.Stream())) {
        file.Abandon();
        return 0;
    }
    // Success is reported only once Commit has succeeded, since the finished file can still fail
    // to take its place.
    return file.Commit() ? 1 : 0;
}

bool RefSetBmpPixelSize(const char* path, float xPixelSize, float yPixelSize) {
    if (!path) {
        errno = EINVAL;
        return false;
    }
#if defined(_WIN32)
    std::FILE* stream = std::fopen(path, "r+b");
#else
    // Opened without following a link at its name; only an ordinary file is changed.
    std::FILE* stream = nullptr;
    const int descriptor = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        stream = fdopen(descriptor, "r+b");
    else if (descriptor >= 0)
        errno = EINVAL;
    // Only a successful fdopen takes over the descriptor, so otherwise it is closed here; errno is
    // kept across close, which may change it.
    if (!stream && descriptor >= 0) {
        const int saved = errno;
        close(descriptor);
        errno = saved;
    }
#endif
    if (!stream)
        return false;
    unsigned char headers[kFileHeaderSize + kInfoHeaderSize];
    bool ok = std::fread(headers, 1, sizeof headers, stream) == sizeof headers;
    // An info header of at least 40 bytes is required because older, shorter ones have no
    // resolution fields at the place written below.
    if (ok && (headers[0] != 'B' || headers[1] != 'M' ||
               Read32(headers + kFileHeaderSize) < kInfoHeaderSize)) {
        errno = EINVAL;
        ok = false;
    }
    if (ok) {
        unsigned char resolution[8];
        Put32(resolution, static_cast<std::uint32_t>(PixelsPerMetre(xPixelSize)));
        Put32(resolution + 4, static_cast<std::uint32_t>(PixelsPerMetre(yPixelSize)));
        // The two values occupy file bytes 38 to 45, the rest of the file staying as it is. The
        // seek is also needed because C requires repositioning between reading and writing on one
        // stream.
        ok = std::fseek(stream, long(kFileHeaderSize + 24), SEEK_SET) == 0 &&
             std::fwrite(resolution, 1, sizeof resolution, stream) == sizeof resolution;
    }
    // Kept because fclose may overwrite the reason of an earlier failure.
    const int saved = errno;
    // Buffered bytes may reach the file only on closing, so a failed close turns success into
    // failure, with the errno of fclose.
    if (std::fclose(stream) != 0 && ok)
        return false;
    errno = saved;
    return ok;
}

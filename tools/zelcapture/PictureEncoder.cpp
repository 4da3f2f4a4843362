// A picture file written band by band: PNG through the band deflater, BMP through the reference
// host's encoder, TIFF through libtiff with strips compressed on workers.
#include "PictureEncoder.h"

#include "BandPipeline.h"
#include "PngBands.h"
#include "refhost/BmpFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

namespace ZelCapture {

namespace {

// The bytes of one row of width pixels of format.
std::uint64_t RowBytes(int width, ZelRefHost::PixelFormat format) {
    return static_cast<std::uint64_t>(width) *
           static_cast<std::uint64_t>(ZelRefHost::BytesPerPixel(format));
}

// The last message of libtiff for the run (one encoder at a time writes).
char g_codecMessage[256] = "";

// Each message replaces the one before, so Fail reports the latest; one longer than the buffer is
// cut to fit. The module name libtiff passes first is dropped.
extern "C" void OnTiffError(const char*, const char* format, va_list arguments) {
    std::vsnprintf(g_codecMessage, sizeof g_codecMessage, format, arguments);
}

// Installed to keep libtiff's default handler from printing warnings to the standard error stream.
extern "C" void OnTiffWarning(const char*, const char*, va_list) {}

// Raw bytes of a BMP band and of a TIFF strip: large writes and a fine progress.
const std::uint64_t kBmpBandBytes = 4u << 20;
const std::uint64_t kStripBytes = 1u << 20;
// The levels: fast, a modest cost in size, as for PNG.
const int kDeflateLevel = 3;
const int kZstdLevel = 3;

// Pixels per metre of a pixel size in millimetres, rounded as the host's BMP writer rounds it;
// 0 when the size gives none.
std::uint32_t PixelsPerMetre(float millimetres) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(millimetres > 0.0f))
        return 0;
    // 0.25 mm gives 1000 / 0.25 + 0.5 = 4000.5, cut to 4000. Tiny sizes whose result exceeds the
    // largest signed 32-bit value count as no size, rather than overflowing in the conversion.
    const double value = 1000.0 / millimetres + 0.5;
    return value > 2147483647.0 ? 0 : static_cast<std::uint32_t>(value);
}

// Prefers libtiff's message, then the system's, then the fallback. This relies on EncodePicture
// clearing both the message and errno before it starts, or a text from an earlier picture could
// appear. Returns false so that callers can return the call.
bool Fail(std::string& error, const char* fallback) {
    error = g_codecMessage[0] ? g_codecMessage : (errno ? std::strerror(errno) : fallback);
    return false;
}

// BMP and PictureRows both run from the bottom row up, so bands go out as they are read, with no
// turning. Everything happens on the calling thread, one band in memory at a time.
bool EncodeBmp(std::FILE* stream, int width, int height, ZelRefHost::PixelFormat format,
               const PictureResolution& resolution, PictureRows& rows, void (*progress)(int),
               std::string& error) {
    if (!RefWriteBmpHeaders(stream, width, height, format, resolution.xMillimetres,
                            resolution.yMillimetres))
        return Fail(error, "the BMP encoder failed");
    const std::uint64_t rowBytes = RowBytes(width, format);
    const int bandRows = BandRows(rowBytes, height, kBmpBandBytes);
    std::vector<unsigned char> scratch;
    // The step is cut to the rows left: 10 rows in bands of 4 start at 0, 4 and 8 with counts 4, 4
    // and 2, and first ends exactly at height.
    for (int first = 0; first < height; first += std::min(bandRows, height - first)) {
        const int count = std::min(bandRows, height - first);
        const unsigned char* pixels = rows.Rows(first, count, scratch);
        if (!pixels) {
            // The source knows why its rows are missing, so its text is used instead of the
            // encoder's.
            error = rows.Failure();
            return false;
        }
        if (!RefWriteBmpRows(stream, pixels, width, count, format))
            return Fail(error, "the BMP encoder failed");
        if (progress)
            progress(static_cast<int>(100.0 * (first + count) / height));
    }
    return true;
}

// Differences of each sample from the same sample of the pixel on its left, row by row: the
// horizontal predictor, which makes smooth pictures compress far better.
void PredictHorizontally(unsigned char* strip, std::size_t rowBytes, int rows, int samples) {
    const std::size_t s = static_cast<std::size_t>(samples);
    for (int r = 0; r < rows; ++r) {
        unsigned char* row = strip + static_cast<std::size_t>(r) * rowBytes;
        // Runs from the right end, because each difference needs its left neighbour's original
        // value. The grey row 10 12 15 becomes 10 2 3. The first pixel stays as it is, and
        // differences wrap modulo 256, so 5 after 10 is stored as 251, which a reader undoes by
        // adding.
        for (std::size_t i = rowBytes; i-- > s;)
            row[i] = static_cast<unsigned char>(row[i] - row[i - s]);
    }
}

// Compresses size bytes of strip into out as a TIFF codec stores them; false when it fails.
bool CompressStrip(TiffCompression compression, const unsigned char* strip, std::size_t size,
                   std::vector<unsigned char>& out) {
    if (compression == TiffCompression::Deflate) {
        // compressBound is the most zlib can need for this size, so the output cannot run out of
        // room; compress2 then sets length to the bytes really used. Its zlib format is what the
        // Adobe Deflate tag announces.
        uLongf length = compressBound(static_cast<uLong>(size));
        out.resize(length);
        if (compress2(out.data(), &length, strip, static_cast<uLong>(size), kDeflateLevel) != Z_OK)
            return false;
        out.resize(length);
        return true;
    }
    // Whatever is not Deflate ends up here as Zstandard; uncompressed strips do not reach this
    // function, as their maker returns before calling it.
    out.resize(ZSTD_compressBound(size));
    const std::size_t length = ZSTD_compress(out.data(), out.size(), strip, size, kZstdLevel);
    if (ZSTD_isError(length))
        return false;
    out.resize(length);
    return true;
}

// The TIFF's tags before its strips.
void SetTiffTags(TIFF* tiff, int width, int height, ZelRefHost::PixelFormat format,
                 std::uint32_t stripRows, const PictureResolution& resolution,
                 TiffCompression compression) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, ZelRefHost::BytesPerPixel(format));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 ZelRefHost::HasColour(format) ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    // The photometric tag accounts for one or three samples; the alpha sample has to be declared
    // as an extra one, here as not multiplied into the colours.
    if (ZelRefHost::HasAlpha(format)) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (compression == TiffCompression::None) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    } else {
        // The compression goes first, since libtiff knows the predictor tag only once a codec that
        // has it is chosen. The strips are written raw, so the tag merely tells readers about the
        // differences PredictHorizontally has already taken.
        TIFFSetField(tiff, TIFFTAG_COMPRESSION,
                     compression == TiffCompression::Deflate ? COMPRESSION_ADOBE_DEFLATE
                                                             : COMPRESSION_ZSTD);
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    // Matches the strips, whose rows are turned to run from the top down.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, stripRows);
    // A given dpi wins over the pixel size. Otherwise millimetres per pixel become pixels per
    // centimetre: 0.25 mm gives 10 / 0.25 = 40. If neither is usable, no resolution is written.
    if (resolution.dpi > 0.0f) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, resolution.dpi);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, resolution.dpi);
    } else if (resolution.xMillimetres > 0.0f && resolution.yMillimetres > 0.0f) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 10.0f / resolution.xMillimetres);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 10.0f / resolution.yMillimetres);
    }
}

// A strip made on a worker: its rows top first (then predicted and compressed when asked).
struct TiffStrip {
    std::vector<unsigned char> rows;
    std::vector<unsigned char> compressed;
    const std::vector<unsigned char>& Bytes(TiffCompression compression) const {
        return compression == TiffCompression::None ? rows : compressed;
    }
};

// The strips of the picture, made by workers from rows and written in order into tiff.
bool WriteTiffStrips(TIFF* tiff, int width, int height, ZelRefHost::PixelFormat format,
                     std::uint32_t stripRows, const EncodeSettings& settings, PictureRows& rows,
                     void (*progress)(int), std::string& error) {
    const std::size_t rowBytes = static_cast<std::size_t>(RowBytes(width, format));
    // Rounded up, so that a shorter last strip counts: 1000 rows in strips of 300 make (1000 +
    // 299) / 300 = 4.
    const int strips = static_cast<int>((height + stripRows - 1) / stripRows);
    const int threads = std::max(1, std::min(EncoderThreads(settings.threads), strips));
    // With several workers, two slots more than threads let finished strips wait for their turn to
    // be written while workers go on; a single thread makes and writes one strip at a time.
    const int window = threads == 1 ? 1 : threads + 2;
    std::vector<TiffStrip> slots(static_cast<std::size_t>(window));
    // One read buffer per worker, as several workers may be reading rows at once.
    std::vector<std::vector<unsigned char>> reads(static_cast<std::size_t>(threads));
    std::atomic<bool> readFailed(false);
    bool writeFailed = false;
    auto make = [&](int strip, int worker) {
        // Strips count from the top, PictureRows from the bottom. With 10 rows in strips of 4,
        // strip 0 reads rows 6 to 10, and strip 2, with top 8 and count 2, reads rows 0 to 2.
        const int top = strip * static_cast<int>(stripRows);
        const int count = std::min(static_cast<int>(stripRows), height - top);
        // Strips that lie window apart share a slot, so one must be written before the other is
        // begun. The window handed to RunBandPipeline has to be the same number as the slots.
        TiffStrip& out = slots[static_cast<std::size_t>(strip % window)];
        const unsigned char* pixels =
            rows.Rows(height - top - count, count, reads[static_cast<std::size_t>(worker)]);
        if (!pixels) {
            readFailed = true;
            return false;
        }
        out.rows.resize(rowBytes * static_cast<std::size_t>(count));
        // Copies the rows in reverse order, as the strip must start with its top row, which the
        // source delivers last.
        for (int r = 0; r < count; ++r)
            std::memcpy(out.rows.data() + static_cast<std::size_t>(r) * rowBytes,
                        pixels + static_cast<std::size_t>(count - 1 - r) * rowBytes, rowBytes);
        if (settings.tiffCompression == TiffCompression::None)
            return true;
        PredictHorizontally(out.rows.data(), rowBytes, count, ZelRefHost::BytesPerPixel(format));
        return CompressStrip(settings.tiffCompression, out.rows.data(), out.rows.size(),
                             out.compressed);
    };
    auto take = [&](int strip) {
        const std::vector<unsigned char>& bytes =
            slots[static_cast<std::size_t>(strip % window)].Bytes(settings.tiffCompression);
        // The raw call stores the bytes as they are, bypassing libtiff's own codec and predictor,
        // which would otherwise process the strip a second time. Any count but the full size is a
        // failure.
        if (TIFFWriteRawStrip(
                tiff, static_cast<std::uint32_t>(strip), const_cast<unsigned char*>(bytes.data()),
                static_cast<tmsize_t>(bytes.size())) != static_cast<tmsize_t>(bytes.size())) {
            writeFailed = true;
            return false;
        }
        if (progress) {
            // The last strip may be shorter than stripRows, so the count is held to height and
            // progress ends at 100.
            const std::uint64_t rowsDone =
                std::min<std::uint64_t>(height, (strip + 1ull) * stripRows);
            progress(static_cast<int>(100.0 * static_cast<double>(rowsDone) / height));
        }
        return true;
    };
    if (RunBandPipeline(strips, threads, window, make, take))
        return true;
    // The flags choose the text: a failed write has libtiff's message or errno, a failed read has
    // the source's reason, and a stop with neither flag set came from making the strips.
    if (writeFailed)
        return Fail(error, "the TIFF encoder failed");
    error = readFailed ? rows.Failure() : "not enough memory to compress the picture";
    return false;
}

bool EncodeTiff(std::FILE* stream, int width, int height, ZelRefHost::PixelFormat format,
                const PictureResolution& resolution, const EncodeSettings& settings,
                PictureRows& rows, void (*progress)(int), std::string& error) {
    // libtiff's handlers are global to the process, so they stay installed after this picture.
    TIFFSetErrorHandler(OnTiffError);
    TIFFSetWarningHandler(OnTiffWarning);
    if (!TiffCompressionAvailable(settings.tiffCompression)) {
        error = "this build's TIFF library cannot compress as asked";
        return false;
    }
    // Through a descriptor of its own on the same open file: closing it leaves the output's
    // stream to the caller.
    std::fflush(stream);
    // The flush before this matters because libtiff writes to the descriptor directly, past the
    // stream's buffer; bytes still buffered there would come out later, at the wrong place.
    const int descriptor = dup(fileno(stream));
    if (descriptor < 0)
        return Fail(error, "cannot open the TIFF encoder");
    const std::uint64_t rowBytes = RowBytes(width, format);
    const std::uint64_t pixelBytes = rowBytes * static_cast<std::uint64_t>(height);
    // Compressed strips may come out a little larger than their pixels.
    const std::uint64_t bound = settings.tiffCompression == TiffCompression::None
                                    ? pixelBytes
                                    : pixelBytes + pixelBytes / 64 + (height + 1) * 64ull;
    // Classic TIFF has 32-bit offsets, so a file that might pass 4 GiB is written as BigTIFF. The
    // choice comes before the compressed size is known and so uses the upper bound, less 1 MiB for
    // what is not strip data. 40000 x 40000 pixels of 3 bytes are 4.8 billion bytes and take "w8".
    const bool big = bound > 0xFFFFFFFFull - (1u << 20);
    TIFF* tiff = TIFFFdOpen(descriptor, "output.tif", big ? "w8" : "w");
    if (!tiff) {
        // When the open fails the descriptor is still ours to close; after it succeeds, TIFFClose
        // closes it.
        close(descriptor);
        return Fail(error, "the TIFF encoder failed");
    }
    const std::uint32_t stripRows = static_cast<std::uint32_t>(
        BandRows(rowBytes, height, settings.bandBytes > 0 ? settings.bandBytes : kStripBytes));
    SetTiffTags(tiff, width, height, format, stripRows, resolution, settings.tiffCompression);
    bool ok =
        WriteTiffStrips(tiff, width, height, format, stripRows, settings, rows, progress, error);
    // TIFFClose returns nothing, so a failure to write the last data and the directory can only be
    // noticed through this flush.
    const bool flushed = TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    // The stream shares the file's offset with the closed descriptor; its position is the
    // caller's no more.
    if (ok && !flushed)
        return Fail(error, "the TIFF encoder failed");
    // When the strips failed, error already holds the reason, and a failed flush after them does
    // not replace it.
    return ok;
}

} // namespace

EncodeSettings EncodeSettingsOf(const Options& options) {
    EncodeSettings settings;
    settings.threads = WorkerCount(options);
    settings.tiffCompression = options.tiffCompression;
    return settings;
}

PngLayout PngLayoutOf(int width, int height, ZelRefHost::PixelFormat format,
                      const PictureResolution& resolution, const EncodeSettings& settings) {
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.channels = ZelRefHost::BytesPerPixel(format);
    layout.xPerMetre = PixelsPerMetre(resolution.xMillimetres);
    layout.yPerMetre = PixelsPerMetre(resolution.yMillimetres);
    // Without a band size in the settings, the default of PngLayout stays in force.
    if (settings.bandBytes > 0)
        layout.bandBytes = settings.bandBytes;
    return layout;
}

// Which codecs libtiff has is settled when the library is built, so it is asked at run time.
// EncodeTiff calls this before it touches the stream, so a refusal leaves the output as it was.
bool TiffCompressionAvailable(TiffCompression compression) {
    switch (compression) {
    case TiffCompression::None:
        return true;
    case TiffCompression::Deflate:
        return TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE) != 0;
    case TiffCompression::Zstd:
        return TIFFIsCODECConfigured(COMPRESSION_ZSTD) != 0;
    }
    return false;
}

// Mirrors the buffers the writers allocate, so a change to the slots or bands in WriteTiffStrips
// or EncodeBmp has to be followed here.
std::uint64_t EncoderBytes(OutputKind kind, int width, int height, int bytesPerPixel, int threads) {
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(std::max(width, 0)) * bytesPerPixel;
    threads = EncoderThreads(threads);
    if (kind == OutputKind::Png) {
        PngLayout layout;
        layout.width = width;
        layout.height = height;
        layout.channels = bytesPerPixel;
        return PngWriterBytes(layout, threads);
    }
    if (kind == OutputKind::Tiff) {
        // Per worker its rows read; per slot a strip's rows and their compressed bytes.
        const int stripRows = BandRows(rowBytes, height, kStripBytes);
        const std::uint64_t strip = stripRows * rowBytes;
        // As the writer runs: no more workers, nor strips held, than the picture has strips.
        const std::uint64_t strips = (std::max(height, 1) + stripRows - 1) / stripRows;
        threads = static_cast<int>(std::min<std::uint64_t>(threads, strips));
        // With 8 threads and 3 strips, threads becomes 3 and the slots min(5, 3) = 3. The result
        // is 3 strips read plus 3 * 2 held, 9 strips' bytes in all, and 1024 more per slot.
        const std::uint64_t slots = std::min<std::uint64_t>(threads == 1 ? 1 : threads + 2, strips);
        return threads * strip + slots * (2 * strip + 1024);
    }
    // BMP holds one band whatever the number of threads.
    return BandRows(rowBytes, height, kBmpBandBytes) * rowBytes;
}

// Takes away one thread at a time until the estimate fits. It stops at one even if that is still
// over the limit, so the result does not prove that the encoding fits.
int EncoderThreadsWithin(std::uint64_t limit, OutputKind kind, int width, int height,
                         int bytesPerPixel, int threads) {
    int fitting = EncoderThreads(threads);
    while (fitting > 1 && EncoderBytes(kind, width, height, bytesPerPixel, fitting) > limit)
        --fitting;
    return fitting;
}

bool EncodePicture(OutputKind kind, std::FILE* stream, int width, int height,
                   ZelRefHost::PixelFormat format, const PictureResolution& resolution,
                   const EncodeSettings& settings, PictureRows& rows, void (*progress)(int),
                   std::string& error) {
    // Both are cleared because Fail reads them; otherwise a message from an earlier picture would
    // be shown for this one.
    g_codecMessage[0] = '\0';
    errno = 0;
    // Grey with alpha is refused here for all kinds, so the writers below do not have to deal with
    // it.
    if (width < 1 || height < 1 || format == ZelRefHost::PixelFormat::GreyAlpha) {
        error = "the picture has no pixels to write";
        return false;
    }
    if (kind == OutputKind::Bmp)
        return EncodeBmp(stream, width, height, format, resolution, rows, progress, error);
    if (kind == OutputKind::Tiff)
        return EncodeTiff(stream, width, height, format, resolution, settings, rows, progress,
                          error);
    const PngLayout layout = PngLayoutOf(width, height, format, resolution, settings);
    // Signed, because the source below hands out a negative stride.
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(RowBytes(width, format));
    std::atomic<bool> readFailed(false);
    // Gives the PNG writer its rows from the top down without copying: it points at the last row
    // read and steps backwards. For 4 rows of 300 bytes it returns pixels + 900 with a stride of
    // -300. The scratch buffer must therefore stay untouched until the band has been used.
    auto source = [&](int top, int count, std::vector<unsigned char>& scratch,
                      std::ptrdiff_t& stride) -> const unsigned char* {
        const unsigned char* pixels = rows.Rows(height - top - count, count, scratch);
        if (!pixels) {
            readFailed = true;
            return nullptr;
        }
        stride = -rowBytes;
        return pixels + static_cast<std::ptrdiff_t>(count - 1) * rowBytes;
    };
    if (WritePng(stream, layout, settings.threads, source, progress, error))
        return true;
    // WritePng only sees that its source returned nothing; the reason is held by rows and replaces
    // the writer's text.
    if (readFailed)
        error = rows.Failure();
    return false;
}

} // namespace ZelCapture

// A PNG file deflated band by band on worker threads.
#include "PngBands.h"

#include "BandPipeline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <zlib.h>

namespace ZelCapture {

namespace {

// The largest IDAT chunk written; the format allows 2^31 - 1 bytes.
const std::size_t kMaxChunk = 1u << 30;

void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// Appends a chunk of type over data (length, type, data, CRC).
void PutChunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* data,
              std::size_t size) {
    PutBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(4));
    PutBigEndian(out, static_cast<std::uint32_t>(
                          crc32_z(crc, out.data() + start + 4, static_cast<z_size_t>(size))));
}

// Appends data as IDAT chunks of at most kMaxChunk bytes each (none when data is empty).
void PutImageData(std::vector<unsigned char>& out, const std::vector<unsigned char>& data) {
    for (std::size_t at = 0; at < data.size(); at += kMaxChunk)
        PutChunk(out, "IDAT", data.data() + at, std::min(kMaxChunk, data.size() - at));
}

// The size of a residual taken as a signed byte.
inline unsigned Magnitude(unsigned char residual) {
    return residual < 128 ? residual : 256u - residual;
}

// Residuals of a row against a reference row (reference[i] is the byte the filter subtracts
// from row[i]) into out, returning the sum of their sizes: the smaller sum usually deflates
// better. Blocks keep each sum within 32 bits, which lets the compiler vectorize the loop.
std::uint64_t Residuals(const unsigned char* row, const unsigned char* reference, std::size_t count,
                        unsigned char* out) {
    const std::size_t block = 1u << 24;
    std::uint64_t total = 0;
    for (std::size_t start = 0; start < count; start += block) {
        const std::size_t end = std::min(count, start + block);
        std::uint32_t sum = 0;
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char residual = static_cast<unsigned char>(row[i] - reference[i]);
            out[i] = residual;
            sum += Magnitude(residual);
        }
        total += sum;
    }
    return total;
}

// Filters one row of rowBytes against above (null: a row of zeros) into sub and up, each with
// its filter type byte in front, and returns the one with the smaller residual sum.
const unsigned char* FilterRow(const unsigned char* row, const unsigned char* above,
                               std::size_t rowBytes, int bytesPerPixel, unsigned char* sub,
                               unsigned char* up) {
    const std::size_t b = std::min(static_cast<std::size_t>(bytesPerPixel), rowBytes);
    sub[0] = 1;
    up[0] = 2;
    // The first pixel has none on its left: its bytes are their own residuals.
    std::uint64_t subSum = 0;
    for (std::size_t i = 0; i < b; ++i) {
        sub[1 + i] = row[i];
        subSum += Magnitude(row[i]);
    }
    subSum += Residuals(row + b, row, rowBytes - b, sub + 1 + b);
    std::uint64_t upSum = 0;
    if (above) {
        upSum = Residuals(row, above, rowBytes, up + 1);
    } else {
        std::memcpy(up + 1, row, rowBytes);
        for (std::size_t i = 0; i < rowBytes; ++i)
            upSum += Magnitude(row[i]);
    }
    return upSum < subSum ? up : sub;
}

// Deflates count bytes of input into out from used on (growing it), the last piece with flush.
bool DeflateInto(z_stream& z, const unsigned char* input, std::size_t count, int flush,
                 std::vector<unsigned char>& out, std::size_t& used) {
    const std::size_t piece = 1u << 30; // what one call's 32-bit counts hold
    do {
        const std::size_t size = std::min(count, piece);
        const int mode = size == count ? flush : Z_NO_FLUSH;
        z.next_in = const_cast<Bytef*>(input);
        z.avail_in = static_cast<uInt>(size);
        input += size;
        count -= size;
        for (;;) {
            if (out.size() - used < 64 + size / 2)
                out.resize(used + 64 + size + size / 8);
            z.next_out = out.data() + used;
            z.avail_out = static_cast<uInt>(std::min(out.size() - used, piece));
            const uInt before = z.avail_out;
            const int status = deflate(&z, mode);
            used += before - z.avail_out;
            if (status == Z_STREAM_ERROR)
                return false;
            // Done when the input is taken and deflate had room left for what it flushed.
            if (z.avail_in == 0 && z.avail_out > 0 && (mode != Z_FINISH || status == Z_STREAM_END))
                break;
        }
    } while (count > 0);
    return true;
}

// Puts the zlib header of a stream deflated at level (the level goes into its flags) at at.
void PutZlibHeader(std::vector<unsigned char>& out, std::size_t at, int level) {
    const int flagLevel = level < 2 ? 0 : (level < 6 ? 1 : (level == 6 ? 2 : 3));
    const int cmf = 0x78; // deflate, 32 KiB window
    int flags = flagLevel << 6;
    flags += 31 - (cmf * 256 + flags) % 31;
    out[at] = static_cast<unsigned char>(cmf);
    out[at + 1] = static_cast<unsigned char>(flags);
}

} // namespace

std::vector<unsigned char> PngHead(const PngLayout& layout) {
    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<unsigned char> out(signature, signature + 8);
    std::vector<unsigned char> header;
    PutBigEndian(header, static_cast<std::uint32_t>(layout.width));
    PutBigEndian(header, static_cast<std::uint32_t>(layout.height));
    const unsigned char colorType = layout.channels == 1 ? 0 : (layout.channels == 3 ? 2 : 6);
    const unsigned char rest[5] = {8, colorType, 0, 0,
                                   0}; // depth, colour, deflate, filters, no interlace
    header.insert(header.end(), rest, rest + 5);
    PutChunk(out, "IHDR", header.data(), header.size());
    if (layout.xPerMetre > 0 && layout.yPerMetre > 0) {
        std::vector<unsigned char> density;
        PutBigEndian(density, layout.xPerMetre);
        PutBigEndian(density, layout.yPerMetre);
        density.push_back(1); // per metre
        PutChunk(out, "pHYs", density.data(), density.size());
    }
    return out;
}

bool DeflatePngBand(const PngLayout& layout, const unsigned char* top, std::ptrdiff_t stride,
                    int rows, const unsigned char* above, bool first, bool last, PngBand& band) {
    const std::size_t rowBytes =
        static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.channels);
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, layout.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::vector<unsigned char> filters(2 * (rowBytes + 1));
    // Deflated straight after room for the chunk's length and type.
    std::vector<unsigned char>& deflated = band.chunks;
    deflated.resize(std::max<std::size_t>(deflated.size(), 16));
    std::size_t used = 8;
    if (first) {
        PutZlibHeader(deflated, used, layout.level);
        used += 2;
    }
    band.adler = adler32(0L, Z_NULL, 0);
    band.filteredBytes = 0;
    bool ok = true;
    for (int r = 0; ok && r < rows; ++r) {
        const unsigned char* row = top + r * stride;
        const unsigned char* filtered = FilterRow(row, above, rowBytes, layout.channels,
                                                  filters.data(), filters.data() + rowBytes + 1);
        band.adler = adler32_z(band.adler, filtered, rowBytes + 1);
        band.filteredBytes += rowBytes + 1;
        const int flush = r + 1 < rows ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = DeflateInto(z, filtered, rowBytes + 1, flush, deflated, used);
        above = row;
    }
    deflateEnd(&z);
    if (!ok)
        return false;
    const std::size_t size = used - 8;
    if (size <= kMaxChunk) {
        // One chunk, framed in place.
        deflated.resize(used);
        std::vector<unsigned char> frame;
        PutBigEndian(frame, static_cast<std::uint32_t>(size));
        frame.insert(frame.end(), {'I', 'D', 'A', 'T'});
        std::copy(frame.begin(), frame.end(), deflated.begin());
        PutBigEndian(deflated,
                     static_cast<std::uint32_t>(crc32_z(0L, deflated.data() + 4, size + 4)));
        return true;
    }
    band.scratch.assign(deflated.begin() + 8, deflated.begin() + static_cast<std::ptrdiff_t>(used));
    deflated.clear();
    PutImageData(deflated, band.scratch);
    band.scratch = std::vector<unsigned char>();
    return true;
}

std::vector<unsigned char> PngTail(unsigned long adler) {
    std::vector<unsigned char> out, checksum;
    PutBigEndian(checksum, static_cast<std::uint32_t>(adler));
    PutChunk(out, "IDAT", checksum.data(), checksum.size());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

std::uint64_t PngBandWorkerBytes(std::uint64_t rowBytes, std::uint64_t band) {
    return band + 3 * (rowBytes + 1) + (300u << 10);
}

std::uint64_t PngWriterBytes(const PngLayout& layout, int threads) {
    const std::uint64_t rowBytes =
        static_cast<std::uint64_t>(std::max(layout.width, 0)) * std::max(layout.channels, 0);
    const std::uint64_t band = BandRows(rowBytes, layout.height, layout.bandBytes) * rowBytes;
    // Per worker what it holds making a band; per slot the deflated band, at most a little over
    // its raw bytes.
    const std::uint64_t worker = PngBandWorkerBytes(rowBytes, band);
    const std::uint64_t slot = band + band / 4 + 1024;
    // As the writer runs: no more workers, nor bands held, than the picture has bands.
    const std::uint64_t bands = rowBytes == 0 || layout.height < 1
                                    ? 1
                                    : (layout.height + band / rowBytes - 1) / (band / rowBytes);
    threads = static_cast<int>(std::min<std::uint64_t>(std::max(1, threads), bands));
    const std::uint64_t slots = std::min<std::uint64_t>(threads == 1 ? 1 : threads + 2, bands);
    return threads * worker + slots * slot;
}

bool WritePng(std::FILE* stream, const PngLayout& layout, int threads, const PngRowSource& rows,
              void (*progress)(int), std::string& error) {
    const std::uint64_t rowBytes =
        static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.channels);
    const int bandRows = BandRows(rowBytes, layout.height, layout.bandBytes);
    const int bands =
        static_cast<int>((static_cast<std::int64_t>(layout.height) + bandRows - 1) / bandRows);
    threads = std::max(1, std::min(EncoderThreads(threads), bands));
    const int window = threads == 1 ? 1 : threads + 2;
    std::vector<PngBand> slots(static_cast<std::size_t>(window));
    std::vector<std::vector<unsigned char>> reads(static_cast<std::size_t>(threads));
    error.clear();
    std::atomic<bool> sourceFailed(false);

    auto make = [&](int band, int worker) {
        const int top = band * bandRows;
        const int count = std::min(bandRows, layout.height - top);
        std::ptrdiff_t stride = 0;
        const int from = top > 0 ? top - 1 : top;
        const unsigned char* first =
            rows(from, count + (top - from), reads[static_cast<std::size_t>(worker)], stride);
        if (!first) {
            sourceFailed = true; // read by the caller once the workers have joined
            return false;
        }
        const unsigned char* above = top > 0 ? first : nullptr;
        return DeflatePngBand(layout, top > 0 ? first + stride : first, stride, count, above,
                              band == 0, band + 1 == bands,
                              slots[static_cast<std::size_t>(band % window)]);
    };
    const std::vector<unsigned char> head = PngHead(layout);
    bool written = std::fwrite(head.data(), 1, head.size(), stream) == head.size();
    unsigned long adler = adler32(0L, Z_NULL, 0);
    auto take = [&](int band) {
        PngBand& done = slots[static_cast<std::size_t>(band % window)];
        adler = adler32_combine(adler, done.adler, static_cast<z_off_t>(done.filteredBytes));
        written = written && std::fwrite(done.chunks.data(), 1, done.chunks.size(), stream) ==
                                 done.chunks.size();
        if (progress) {
            const std::int64_t rowsDone =
                std::min<std::int64_t>(layout.height, (band + 1ll) * bandRows);
            progress(static_cast<int>(100.0 * static_cast<double>(rowsDone) / layout.height));
        }
        return written;
    };
    errno = 0;
    const bool made = written && RunBandPipeline(bands, threads, window, make, take);
    if (made) {
        const std::vector<unsigned char> tail = PngTail(adler);
        written = std::fwrite(tail.data(), 1, tail.size(), stream) == tail.size() &&
                  std::fflush(stream) == 0;
    }
    if (made && written)
        return true;
    if (!written)
        error = errno ? std::strerror(errno) : "the file could not be written";
    else if (sourceFailed)
        error = "the picture's rows could not be read";
    else
        error = "not enough memory to deflate the picture";
    return false;
}

bool WritePngPixels(std::FILE* stream, const PngLayout& layout, const unsigned char* pixels,
                    int threads, std::string& error) {
    const std::ptrdiff_t rowBytes =
        static_cast<std::ptrdiff_t>(layout.width) * static_cast<std::ptrdiff_t>(layout.channels);
    auto rows = [&](int top, int, std::vector<unsigned char>&, std::ptrdiff_t& stride) {
        stride = -rowBytes;
        return pixels + static_cast<std::ptrdiff_t>(layout.height - 1 - top) * rowBytes;
    };
    return WritePng(stream, layout, threads, rows, nullptr, error);
}

} // namespace ZelCapture

// PngBands: a PNG file made from rows of pixels, its image data filtered and deflated in bands
// on worker threads and joined into the one zlib stream the format holds.
//
// Each band is deflated on its own and ended on a byte boundary with a sync flush (the last
// with the end of the stream); the bands' checksums are combined into the stream's. Rows are
// filtered with the sub or the up filter, whichever gives the smaller sum of residuals, as a
// single-threaded writer does; a band's first row is filtered against the row above it, so the
// bands make the same filtered bytes as one pass over the picture.
//
// Caveats:
// - 8 bits per sample, no interlacing; the pHYs chunk only when both densities are known.
// - Memory holds a band's raw rows per worker and the deflated bytes of up to two bands per
//   worker (PngWriterBytes).
#ifndef ZELCAPTURE_PNGBANDS_H
#define ZELCAPTURE_PNGBANDS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ZelCapture {

// What a PNG file holds besides its pixels.
struct PngLayout {
    int width = 0;
    int height = 0;
    int channels = 0;            // 1 grey, 3 RGB, 4 RGBA
    std::uint32_t xPerMetre = 0; // pixel densities of the pHYs chunk; 0: unknown
    std::uint32_t yPerMetre = 0;
    int level = 3;                      // the deflate level: fast, a modest cost in size
    std::uint64_t bandBytes = 4u << 20; // about this many raw bytes go into one band
};

// One band of rows filtered and deflated: its IDAT chunks, ready to write, and what joining
// the bands' checksums needs.
struct PngBand {
    std::vector<unsigned char> chunks;
    unsigned long adler = 1; // adler32 of the band's filtered bytes
    std::uint64_t filteredBytes = 0;
    std::vector<unsigned char> scratch; // deflated bytes of a band beyond one chunk
};

// The rows of a band: picture rows [top, top + count) counted from the top, together with the
// row just above them when top > 0 (then count + 1 rows from top - 1). Returns the uppermost
// row asked for and sets stride to the step to the row below it; rows may be read into
// scratch. Null when they cannot be read. Called from several worker threads at once.
using PngRowSource = std::function<const unsigned char*(
    int top, int count, std::vector<unsigned char>& scratch, std::ptrdiff_t& stride)>;

// The signature, IHDR and, when the densities are known, pHYs.
std::vector<unsigned char> PngHead(const PngLayout& layout);

// Filters rows rows from top (each stride from the one before) against above, the row over
// them (null at the top of the picture), and deflates them into band. first puts the zlib
// header in front; last ends the stream. False when deflate has no memory.
bool DeflatePngBand(const PngLayout& layout, const unsigned char* top, std::ptrdiff_t stride,
                    int rows, const unsigned char* above, bool first, bool last, PngBand& band);

// What follows the last band: the stream's checksum (adler of all bands' filtered bytes) in an
// IDAT chunk, then IEND.
std::vector<unsigned char> PngTail(unsigned long adler);

// What one worker holds while it makes a band of band raw bytes from rows of rowBytes: the rows
// read with the one above, two filtered rows and deflate's own state at the command's level.
std::uint64_t PngBandWorkerBytes(std::uint64_t rowBytes, std::uint64_t band);

// The most memory WritePng holds for layout with threads workers.
std::uint64_t PngWriterBytes(const PngLayout& layout, int threads);

// Writes the whole PNG into stream, its bands made by threads workers from rows. progress,
// when set, gets the percent of rows written. On failure, error says why.
bool WritePng(std::FILE* stream, const PngLayout& layout, int threads, const PngRowSource& rows,
              void (*progress)(int), std::string& error);

// Writes a PNG of pixels held in memory bottom row first with no gap between rows (the pixel
// images' layout).
bool WritePngPixels(std::FILE* stream, const PngLayout& layout, const unsigned char* pixels,
                    int threads, std::string& error);

} // namespace ZelCapture

#endif

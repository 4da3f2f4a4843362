// PictureEncoder: a picture file (PNG, BMP or TIFF) written band by band from rows the caller
// reads on demand, so that neither the picture nor the encoded file has to be held in memory
// whole, and PNG and TIFF bands are compressed on worker threads.
//
// The encoder asks a PictureRows for bands of rows in the pixel images' layout (bottom row
// first within a band, no gap between rows), from several workers at once for PNG and TIFF.
// Each file carries the resolution: PNG in its pHYs chunk and BMP in its header (pixels per
// metre), TIFF in XResolution and YResolution (pixels per inch when a --dpi was chosen, else
// per centimetre).
//
// Caveats:
// - PNG rows are deflated at a fast level with the sub and up filters, in bands joined into
//   one stream (see PngBands).
// - TIFF is striped, uncompressed unless asked (deflate or zstd with the horizontal predictor),
//   in the classic form up to 4 GiB of pixels and in the 64-bit form (BigTIFF) above; the alpha
//   of RGBA is stored as unassociated.
// - libtiff reports errors through a handler; one encoder at a time writes.
#ifndef ZELCAPTURE_PICTUREENCODER_H
#define ZELCAPTURE_PICTUREENCODER_H

#include "Options.h"
#include "PngBands.h"
#include "refhost/PixelFormat.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ZelCapture {

// The resolution written into a picture: the physical size of a pixel, and the dpi chosen on
// the command line when there was one.
struct PictureResolution {
    float xMillimetres = 0.0f;
    float yMillimetres = 0.0f;
    float dpi = 0.0f;
};

// How a picture is encoded beyond its kind.
struct EncodeSettings {
    int threads = 0; // workers compressing bands; 0: the machine's cores
    TiffCompression tiffCompression = TiffCompression::None;
    std::uint64_t bandBytes = 0; // raw bytes of a PNG band or TIFF strip; 0: the encoder's own
};

// The encoding the command line asks for.
EncodeSettings EncodeSettingsOf(const Options& options);

// Where an encoder reads a picture's rows, counted from the bottom.
class PictureRows {
public:
    virtual ~PictureRows() = default;
    // Rows [first, first + count), bottom row first with no gap: a pointer into the picture,
    // or into scratch after reading them there. Null when they cannot be read. Called from
    // several threads at once.
    virtual const unsigned char* Rows(int first, int count,
                                      std::vector<unsigned char>& scratch) = 0;
    // Why a read failed.
    virtual std::string Failure() const = 0;
};

// The PNG layout of a width x height picture of format at resolution, in bands as settings ask.
PngLayout PngLayoutOf(int width, int height, ZelRefHost::PixelFormat format,
                      const PictureResolution& resolution, const EncodeSettings& settings);

// Whether this build's TIFF library stores strips compressed as asked.
bool TiffCompressionAvailable(TiffCompression compression);

// The most memory EncodePicture holds for a width x height picture of bytesPerPixel with
// threads workers (0: the machine's cores), besides the rows it is given in place.
std::uint64_t EncoderBytes(OutputKind kind, int width, int height, int bytesPerPixel, int threads);
// The most workers, up to threads (0: the machine's cores), whose encoding holds at most limit
// bytes; at least one.
int EncoderThreadsWithin(std::uint64_t limit, OutputKind kind, int width, int height,
                         int bytesPerPixel, int threads);

// Writes the width x height picture of a format (grey, RGB or RGBA; grey with alpha is refused),
// read from rows, into stream as kind. progress, when set, gets the percent of rows written. On
// failure, error says why.
bool EncodePicture(OutputKind kind, std::FILE* stream, int width, int height,
                   ZelRefHost::PixelFormat format, const PictureResolution& resolution,
                   const EncodeSettings& settings, PictureRows& rows, void (*progress)(int),
                   std::string& error);

} // namespace ZelCapture

#endif

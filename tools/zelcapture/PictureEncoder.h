// PictureEncoder: a picture file (PNG, BMP or TIFF) written band by band, so that neither the
// picture nor the encoded file has to be held in memory whole.
//
// The caller hands bands of rows in the pixel images' layout (bottom row first within a band,
// no gap between rows), in the order the format stores them: from the bottom for BMP, from the
// top for PNG and TIFF (BandsFromBottom says which). Each file carries the resolution: PNG in
// its pHYs chunk and BMP in its header (pixels per metre), TIFF in XResolution and YResolution
// (pixels per inch when a --dpi was chosen, else per centimetre).
//
// Caveats:
// - PNG rows are deflated at a fast level with the sub and up filters; its writer's default
//   width and height limit (1000000) is raised to the format's own (2^31 - 1).
// - TIFF is uncompressed and striped, in the classic form up to 4 GiB of pixels and in the
//   64-bit form (BigTIFF) above; the alpha of RGBA is stored as unassociated.
// - libpng and libtiff report errors by longjmp and a handler; no C++ object lives across them.
#ifndef ZELCAPTURE_PICTUREENCODER_H
#define ZELCAPTURE_PICTUREENCODER_H

#include "Options.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace ZelCapture {

// The resolution written into a picture: the physical size of a pixel, and the dpi chosen on
// the command line when there was one.
struct PictureResolution {
    float xMillimetres = 0.0f;
    float yMillimetres = 0.0f;
    float dpi = 0.0f;
};

class PictureEncoder {
public:
    PictureEncoder() = default;
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder&) = delete;
    PictureEncoder& operator=(const PictureEncoder&) = delete;

    // Starts a width x height file of kind into stream, for pixels of a pixel image format
    // (0 one byte, 2 RGB, 3 RGBA). On failure, error says why.
    bool Begin(OutputKind kind, std::FILE* stream, int width, int height, int format,
               const PictureResolution& resolution, std::string& error);
    // Whether bands come from the bottom of the picture (BMP) or from its top.
    bool BandsFromBottom() const { return _kind == OutputKind::Bmp; }
    // Encodes rows rows of pixels, bottom row first in memory.
    bool WriteBand(const unsigned char* pixels, int rows, std::string& error);
    // Completes the file. On failure, error says why.
    bool Finish(std::string& error);

private:
    struct Png;
    bool Fail(std::string& error, const char* fallback);

    OutputKind _kind = OutputKind::None;
    std::FILE* _stream = nullptr;
    int _width = 0;
    int _format = 0;
    std::size_t _rowBytes = 0;
    Png* _png = nullptr;
    void* _tiff = nullptr; // TIFF*
    std::uint32_t _tiffRow = 0;
};

} // namespace ZelCapture

#endif

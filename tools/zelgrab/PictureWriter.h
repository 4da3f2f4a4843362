// PictureWriter: a grabbed picture written as PNG or BMP into a file that carries its final name
// only once complete.
//
// PNG goes through stb's header-only writer, BMP through the reference host's encoder; both are
// plain code without platform calls, so every build writes the same bytes for the same pixels.
// The pixels are a ZelPixelImage's: RGB or RGBA, rows from the bottom; the PNG is written top
// row first as the format wants, RGB as colour type 2 and RGBA as colour type 6.
//
// Caveats:
// - The PNG is encoded in memory before it is written (about the size of the picture).
#ifndef ZELGRAB_PICTUREWRITER_H
#define ZELGRAB_PICTUREWRITER_H

#include "GrabOptions.h"

#include <string>
#include <vector>

class RefAtomicFile;
class ZelPixelImage;

namespace ZelGrab {

// The PNG bytes of an RGB or RGBA image; empty when it has no pixels or no memory was had.
std::vector<unsigned char> EncodePng(const ZelPixelImage* image);

// Writes image into the open temporary file and renames it onto its final name. On failure the
// temporary file is removed and error says why in one line.
bool WritePicture(const ZelPixelImage* image, OutputKind kind, RefAtomicFile& file,
                  std::string& error);

} // namespace ZelGrab

#endif

// Writing a ZelPixelImage as a PNG (libpng) or BMP (the reference host's encoder) file through
// an OutputFile, so that only complete files ever carry the final name.
//
// Caveats:
// - PNG keeps the image's format: grey for one byte, RGB, or RGBA with the alpha as drawn.
// - Image rows are stored bottom row first; the PNG is written top row first as the format wants.
// - The resolution is the image's physical pixel size, in the PNG's pHYs chunk as in the BMP
//   header (pixels per metre).
#ifndef ZELCAPTURE_IMAGEWRITER_H
#define ZELCAPTURE_IMAGEWRITER_H

#include "Options.h"

#include <cstdio>
#include <string>

class ZelPixelImage;

namespace ZelCapture {

class OutputFile;

// Whether a picture of size at bytesPerPixel fits the output format: a PNG side at most the PNG
// writer's limit (1000000 pixels), a BMP file at most 4 GiB (its header's 32-bit size fields).
// Otherwise why names the limit.
bool FormatHolds(OutputKind kind, PixelSize size, int bytesPerPixel, std::string& why);

// Writes image as PNG into an open stream. On failure, error says why.
bool WritePng(const ZelPixelImage* image, std::FILE* stream, std::string& error);

// Writes image into the open temporary file and renames it into place; on failure the
// temporary file is removed.
bool WriteImage(const ZelPixelImage* image, OutputFile& file, OutputKind kind, std::string& error);

// Writes image to path (PNG or BMP by kind) under a temporary name and renames it into place.
// Nothing is left at path or beside it when this fails.
bool WriteImageFile(const ZelPixelImage* image, const std::string& path, OutputKind kind,
                    std::string& error);

} // namespace ZelCapture

#endif

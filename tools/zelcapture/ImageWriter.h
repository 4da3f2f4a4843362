// Writing a ZelPixelImage as a PNG, BMP or TIFF file (PictureEncoder) through an OutputFile, so
// that only complete files ever carry the final name.
//
// Caveats:
// - The file keeps the image's format: grey for one byte, RGB, or RGBA with the alpha as drawn.
// - The resolution is the image's physical pixel size (see PictureEncoder).
#ifndef ZELCAPTURE_IMAGEWRITER_H
#define ZELCAPTURE_IMAGEWRITER_H

#include "Options.h"
#include "PictureEncoder.h"

#include <cstdio>
#include <string>

class ZelPixelImage;

namespace ZelCapture {

class OutputFile;

// Whether a picture of size at bytesPerPixel fits the output format: a BMP file holds at most
// 4 GiB (its header's 32-bit size fields); PNG and TIFF hold every size of int sides. Otherwise
// why names the limit.
bool FormatHolds(OutputKind kind, PixelSize size, int bytesPerPixel, std::string& why);

// Writes image as a file of kind into an open stream, encoded as settings say; dpi, when
// chosen, goes into a TIFF as pixels per inch. On failure, error says why.
bool WriteEncoded(const ZelPixelImage* image, OutputKind kind, std::FILE* stream, float dpi,
                  const EncodeSettings& settings, std::string& error);

// Writes image into the open temporary file and renames it into place; on failure the
// temporary file is removed.
bool WriteImage(const ZelPixelImage* image, OutputFile& file, OutputKind kind, std::string& error,
                float dpi = 0.0f, const EncodeSettings& settings = EncodeSettings());

// Writes image to path (PNG or BMP by kind) under a temporary name and renames it into place.
// Nothing is left at path or beside it when this fails.
bool WriteImageFile(const ZelPixelImage* image, const std::string& path, OutputKind kind,
                    std::string& error);

} // namespace ZelCapture

#endif

// BMP files of the reference host's pixel images: the encoder into an open stream, for callers
// that write the file through a descriptor they created themselves (the host's own
// WriteBMPPixelImage, declared with the pixel images, uses it through RefAtomicFile).
//
// Caveats: grey with alpha is refused (errno EINVAL); a row larger than memory can hold (a 32-bit
// build) gives false with errno ENOMEM; a short write gives false with errno from the stream.
#ifndef BMPFILE_H
#define BMPFILE_H

#include "refhost/PixelFormat.h"

#include <cstdio>

class ZelPixelImage;

// Writes image as a BMP file into stream at its current position.
bool RefWriteBmpStream(const ZelPixelImage* image, std::FILE* stream);

// The same file for a picture not held whole: the headers of a width x height picture of a
// format (grey, RGB or RGBA) and pixel sizes in millimetres, then its rows, bottom row first,
// count rows at a time in the pixel images' layout.
bool RefWriteBmpHeaders(std::FILE* stream, int width, int height, ZelRefHost::PixelFormat format,
                        float xPixelSize, float yPixelSize);
bool RefWriteBmpRows(std::FILE* stream, const unsigned char* pixels, int width, int count,
                     ZelRefHost::PixelFormat format);

// Sets the pixel size in millimetres (the resolution) written in the headers of the BMP file at
// path, its pixels untouched. False, with errno, when it is not an ordinary BMP file (a link at
// its name is not followed) or cannot be changed.
bool RefSetBmpPixelSize(const char* path, float xPixelSize, float yPixelSize);

#endif

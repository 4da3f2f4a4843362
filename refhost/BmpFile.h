// BMP files of the reference host's pixel images: the encoder into an open stream, for callers
// that write the file through a descriptor they created themselves (the host's own
// WriteBMPPixelImage, declared with the pixel images, uses it through RefAtomicFile).
//
// Caveats: formats other than 0, 2 and 3 are refused (errno EINVAL); a short write gives false
// with errno from the stream.
#ifndef BMPFILE_H
#define BMPFILE_H

#include <cstdio>

class ZelPixelImage;

// Writes image as a BMP file into stream at its current position.
bool RefWriteBmpStream(const ZelPixelImage* image, std::FILE* stream);

#endif

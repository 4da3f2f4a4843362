// The reference host's own access to a new image's pixels for code that writes every one of
// them before anything reads them (the renderer, cuts and zooms): the image then skips zeroing
// the bytes its pooled buffer was kept with (see PixelBufferPool.h).
//
// Caveat: whoever takes the pixels this way must write all of them, or zero them on failure.
#ifndef IMAGEOVERWRITE_H
#define IMAGEOVERWRITE_H

class ZelPixelImage;

// The image's pixels, marked as written; null for a null image.
unsigned char* RefPixelsToOverwrite(ZelPixelImage* image);

#endif

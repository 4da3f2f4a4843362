// The host's reference-counted pixel image.
//
// Pixels are stored row after row with no gaps, bottom row first, (format + 1) bytes per pixel
// for the formats 0 (one byte), 2 (RGB) and 3 (RGBA). A new image whose GetFormat answers 5 was not
// created (zero or negative size, or no memory for its pixels). Every operation that makes a new
// image returns it with one reference, or null. Coordinates of CreateSubImage are image pixels,
// x from the left and y from the bottom, with (x1, y1) exclusive.
#ifndef ZELPIXELIMAGE_H
#define ZELPIXELIMAGE_H

#include "ZelBaseUnknown.h"

#include <cstddef>

class ZelString;

enum ZelPixelImageFormat {
    ZelPixelImageL8 = 0,
    ZelPixelImageLA16 = 1,
    ZelPixelImageRGB24 = 2,
    ZelPixelImageRGBA32 = 3,
    ZelPixelImageNotCreated = 5
};

// Who frees pixels given to the image by its caller.
enum ZelDeallocatePixels {
    ZelDeallocateDelete = 0, // the image frees them with delete[]
    ZelDeallocateFree = 1,   // the image frees them with free()
    ZelDeallocateNever = 2   // the caller keeps them; they must outlive the image
};

enum ZelReadOnlyState { ZelReadWrite = 0, ZelReadOnly = 1 };

class ZelPixelImage : public ZelBaseUnknown {
public:
    ZelPixelImage(int width, int height, ZelPixelImageFormat format);
    // An image over caller-owned bytes: no copy is made.
    ZelPixelImage(int width, int height, ZelPixelImageFormat format, unsigned char* pixels,
                  ZelDeallocatePixels deallocate);

    static const char* ClassName();
    int IsAKindOf(const char* className) const override;

    void GetSize(int& width, int& height) const;
    ZelPixelImageFormat GetFormat() const;
    // Converts in place; returns 1 on success, 0 when the image is unusable or memory is short.
    int ChangeFormat(ZelPixelImageFormat format);

    const unsigned char* GetPixelsToRead() const;
    unsigned char* GetPixelsToModify();

    ZelPixelImage* CreateSubImage(int x0, int y0, int x1, int y1) const;
    // filter 0: nearest pixel; otherwise area averaging when shrinking and bilinear when enlarging.
    ZelPixelImage* CreateZoomedImage(int width, int height, int filter) const;
    ZelPixelImage* Duplicate() const;

    // Physical size of one pixel in millimetres.
    float GetXPixelSize() const;
    float GetYPixelSize() const;
    void SetXPixelSize(float size);
    void SetYPixelSize(float size);

    // Reads a BMP file (8-bit grey, 24-bit or 32-bit); null when missing or malformed.
    static ZelPixelImage* CreateFromFile(const ZelString& path, ZelReadOnlyState state, int flags);

protected:
    ~ZelPixelImage() override;

private:
    ZelPixelImage(const ZelPixelImage&) = delete;
    ZelPixelImage& operator=(const ZelPixelImage&) = delete;
    void FreePixels();
    // Zeroes the pixels of a new image on their first use unless they were written whole first.
    void Settle() const;
    friend unsigned char* RefPixelsToOverwrite(ZelPixelImage* image);

    int _width;
    int _height;
    ZelPixelImageFormat _format;
    unsigned char* _pixels;
    ZelDeallocatePixels _deallocate;
    float _xPixelSize;
    float _yPixelSize;
    std::size_t _ownBytes;     // size of pixels the image allocated itself (0: the caller's)
    mutable bool _zeroPending; // new pixels not yet zeroed (a kept buffer's old bytes)
};

// Writes the image as a BMP file: 8-bit grey for format 0, 24-bit for 2, 32-bit for 3.
// Returns 1 on success, 0 otherwise.
int WriteBMPPixelImage(const ZelPixelImage* image, const char* path, int flags);

#endif

// The raw image record of the screen grabber: a layout tag, a size, one owned byte buffer and a
// 256-entry colour map. The screen capture fills one from the last captured bitmap; the grabber
// converts it to RGBA or RGB bytes (ConvertToRGBA / ConvertToRGB in grab/ScreenCapture.h).
//
// Caveats: nothing checks that the buffer size matches the type and size; the conversions do, and
// fail rather than read past the buffer. Copies own their own buffer (deep copy). A converted
// record keeps its type tag although its bytes are then RGBA or RGB: do not convert it twice.
#ifndef ZELMMEDIAXGRABIMAGE_H
#define ZELMMEDIAXGRABIMAGE_H

#include "ZelMMediaCaptureExport.h"

// Layout of a record's data.
enum XGrabImageType {
    // One byte per pixel, an index into the colour map; width x height bytes, rows unpadded.
    XGrabColorMapped = 0,
    // Blue, green, red per pixel; each row padded to a multiple of 4 bytes; bottom row first.
    XGrabTrueColor = 1
};

class ZEL_MMEDIA_EXPORT ZelMMediaXGrabImage {
public:
    // An empty true-colour record: no data, size -1 x -1 (no pixels), colour maps all zero.
    ZelMMediaXGrabImage();
    ZelMMediaXGrabImage(const ZelMMediaXGrabImage& other);
    ZelMMediaXGrabImage& operator=(const ZelMMediaXGrabImage& other);
    virtual ~ZelMMediaXGrabImage();

    // The layout of the data (XGrabImageType).
    XGrabImageType GetType() const;
    // Replaces the type tag only; the data is not touched.
    void SetType(XGrabImageType type);

    // The size in pixels; a width or height below 1 means no pixels. Setting it leaves the data
    // as it is.
    void GetSize(int& width, int& height) const;
    void SetSize(int width, int height);
    int GetWidth() const;
    int GetHeight() const;

    // Points `data` at the record's buffer (still owned by the record); returns its byte count.
    int GetData(unsigned char*& data) const;
    // Replaces the buffer with a copy of `length` bytes of `source`; a null source or a zero
    // length changes nothing. If no memory can be had, the old buffer stays.
    void SetData(const void* source, unsigned int length);

    // True colour: returns 0 and leaves the outputs as they are. Otherwise points them at the
    // record's own 256-entry tables and returns 1.
    int GetColorMap(unsigned char*& red, unsigned char*& green, unsigned char*& blue);
    // Copies 256 entries from each table; the type is not changed.
    void SetColorMap(const unsigned char* const red, const unsigned char* const green,
                     const unsigned char* const blue);

private:
    void CopyFrom(const ZelMMediaXGrabImage& other);

    XGrabImageType _type;
    unsigned char* _data;
    int _width;
    int _height;
    unsigned char _redMap[256];
    unsigned char _greenMap[256];
    unsigned char _blueMap[256];
    unsigned int _dataSize;
};

#endif

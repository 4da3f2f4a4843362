// The raw image record of the screen grabber.
#include "grab/ZelMMediaXGrabImage.h"

#include <cstring>
#include <new>

// Holds one raw image: its type, its size, a byte buffer and three colour tables. Each record owns
// its buffer; copying and assignment go through CopyFrom, and SetData makes the new allocation.
// The getters lend pointers into the record instead of copying. Size and bytes are set separately
// and not checked against each other, so callers must keep them in step.
ZelMMediaXGrabImage::ZelMMediaXGrabImage()
    : _type(XGrabTrueColor), _data(nullptr), _width(-1), _height(-1), _redMap(), _greenMap(),
      _blueMap(), _dataSize(0) {}

ZelMMediaXGrabImage::ZelMMediaXGrabImage(const ZelMMediaXGrabImage& other)
    : _type(other._type), _data(nullptr), _width(other._width), _height(other._height), _redMap(),
      _greenMap(), _blueMap(), _dataSize(0) {
    CopyFrom(other);
}

ZelMMediaXGrabImage& ZelMMediaXGrabImage::operator=(const ZelMMediaXGrabImage& other) {
    if (this == &other) {
        return *this;
    }
    // Freed here because SetData ignores an empty source: without this, assigning a record that
    // has no data would leave the old bytes under the new size.
    delete[] _data;
    _data = nullptr;
    _dataSize = 0;
    _type = other._type;
    _width = other._width;
    _height = other._height;
    CopyFrom(other);
    return *this;
}

// Copies the colour tables and gives this record its own copy of the other's bytes, so that
// each buffer has exactly one owner. Without memory the copy has no data.
void ZelMMediaXGrabImage::CopyFrom(const ZelMMediaXGrabImage& other) {
    std::memcpy(_redMap, other._redMap, sizeof(_redMap));
    std::memcpy(_greenMap, other._greenMap, sizeof(_greenMap));
    std::memcpy(_blueMap, other._blueMap, sizeof(_blueMap));
    SetData(other._data, other._dataSize);
}

ZelMMediaXGrabImage::~ZelMMediaXGrabImage() {
    delete[] _data;
    _data = nullptr;
}

XGrabImageType ZelMMediaXGrabImage::GetType() const {
    return _type;
}

void ZelMMediaXGrabImage::SetType(XGrabImageType type) {
    _type = type;
}

void ZelMMediaXGrabImage::GetSize(int& width, int& height) const {
    width = _width;
    height = _height;
}

void ZelMMediaXGrabImage::SetSize(int width, int height) {
    _width = width;
    _height = height;
}

int ZelMMediaXGrabImage::GetWidth() const {
    return _width;
}

int ZelMMediaXGrabImage::GetHeight() const {
    return _height;
}

// The pointer stays the record's own and ends with the next successful SetData, an assignment or
// destruction. Without data it is null and the answer 0.
int ZelMMediaXGrabImage::GetData(unsigned char*& data) const {
    data = _data;
    return static_cast<int>(_dataSize);
}

// A null source or zero length keeps the present bytes and does not clear them; a failed
// allocation keeps them too.
void ZelMMediaXGrabImage::SetData(const void* source, unsigned int length) {
    if (source == nullptr || length == 0) {
        return;
    }
    unsigned char* copy = new (std::nothrow) unsigned char[length];
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, source, length);
    // Deleted only after the copy, so the source may lie inside the present buffer.
    delete[] _data;
    _data = copy;
    _dataSize = length;
}

// For true colour the three pointers are left untouched, so test the answer before using them.
int ZelMMediaXGrabImage::GetColorMap(unsigned char*& red, unsigned char*& green,
                                     unsigned char*& blue) {
    if (_type == XGrabTrueColor) {
        return 0;
    }
    red = _redMap;
    green = _greenMap;
    blue = _blueMap;
    return 1;
}

// Each table given must be at least as long as the record's own; a null one leaves that channel
// unchanged.
void ZelMMediaXGrabImage::SetColorMap(const unsigned char* const red,
                                      const unsigned char* const green,
                                      const unsigned char* const blue) {
    if (red != nullptr) {
        std::memcpy(_redMap, red, sizeof(_redMap));
    }
    if (green != nullptr) {
        std::memcpy(_greenMap, green, sizeof(_greenMap));
    }
    if (blue != nullptr) {
        std::memcpy(_blueMap, blue, sizeof(_blueMap));
    }
}

// One reference to a host object (anything reference counted with Release()), held by its owner
// and released when the holder goes: on every path out of a scope, early returns included. A
// null object is allowed and released as nothing. Neither copied nor moved: one holder per
// reference; release() hands the reference on to whoever takes it.
//
// Also the image-list contract of the capture: a list of images hands its owner one reference to
// each entry and the array itself, given up with ReleaseImageList; and a new image that is null
// rather than not created.
//
// Header only, so that the tests and the commands can hold references the same way.
#ifndef HOSTREF_H
#define HOSTREF_H

#include "host/ZelPixelImage.h"

#include <new>

namespace ZelMMediaCapture {

template <class T> class HostRef {
public:
    HostRef() = default;
    explicit HostRef(T* object) : _object(object) {}
    ~HostRef() { reset(); }
    HostRef(const HostRef&) = delete;
    HostRef& operator=(const HostRef&) = delete;

    // Releases the reference held and takes over the one of object.
    void reset(T* object = nullptr) {
        T* previous = _object;
        _object = object;
        if (previous)
            previous->Release();
    }

    // Takes over derived, made from the held object by a host call that gives a new object, in
    // place of the held one; when the call gave nothing (null) the held object stays.
    void ReplaceWith(T* derived) {
        if (derived)
            reset(derived);
    }

    // Hands the reference on: the holder is empty afterwards.
    T* release() {
        T* object = _object;
        _object = nullptr;
        return object;
    }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    T* _object = nullptr;
};

// A new image of width x height in format with one reference, or null when it cannot be made or
// reports the format of images not created.
inline ZelPixelImage* NewPixelImage(int width, int height, ZelPixelImageFormat format) {
    HostRef<ZelPixelImage> image(new (std::nothrow) ZelPixelImage(width, height, format));
    if (image && image->GetFormat() == ZelPixelImageNotCreated)
        image.reset();
    return image.release();
}

// Gives up an image list of count entries: each entry's reference (null entries are skipped),
// then the array with delete[]. The list is null afterwards.
inline void ReleaseImageList(ZelPixelImage**& list, long long count) {
    if (!list)
        return;
    for (long long i = 0; i < count; ++i) {
        if (list[i])
            list[i]->Release();
    }
    delete[] list;
    list = nullptr;
}

} // namespace ZelMMediaCapture

#endif

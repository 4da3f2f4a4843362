// One reference to a host object (anything reference counted with Release()) held by a test
// and released when the holder goes out of scope, so that a failed assertion leaks nothing.
// A null object is allowed and released as nothing. Neither copied nor moved: one holder per
// reference.
#ifndef HOSTREF_H
#define HOSTREF_H

template <class T> class HostRef {
public:
    HostRef() = default;
    explicit HostRef(T* object) : _object(object) {}
    ~HostRef() { reset(); }
    HostRef(const HostRef&) = delete;
    HostRef& operator=(const HostRef&) = delete;

    // Releases the reference held and takes over the one of `object`.
    void reset(T* object = nullptr) {
        T* previous = _object;
        _object = object;
        if (previous)
            previous->Release();
    }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    T* _object = nullptr;
};

#endif

// Reference counting and class identity of host objects.
#include "host/ZelBaseUnknown.h"

#include <cstdlib>
#include <cstring>

// Gives host objects a reference count, a class name test and their own allocation. An object
// starts with one reference, owned by its creator, and deletes itself when Release drops the last.
bool operator==(const ZelIID& a, const ZelIID& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof(a.data4)) == 0;
}

ZelBaseUnknown::ZelBaseUnknown() : _refCount(1) {}

// A copy is a new object with its own single reference.
ZelBaseUnknown::ZelBaseUnknown(const ZelBaseUnknown&) : _refCount(1) {}

// Assignment leaves the count alone, since the references to this object have not changed.
ZelBaseUnknown& ZelBaseUnknown::operator=(const ZelBaseUnknown&) {
    return *this;
}

ZelBaseUnknown::~ZelBaseUnknown() = default;

unsigned long ZelBaseUnknown::AddRef() {
    return static_cast<unsigned long>(++_refCount);
}

unsigned long ZelBaseUnknown::Release() {
    long left = --_refCount;
    if (left == 0)
        delete this;
    // The count is held in a local because the object may be gone by now.
    return left < 0 ? 0 : static_cast<unsigned long>(left);
}

ZelHRESULT ZelBaseUnknown::QueryInterface(const ZelIID&, void** object) {
    if (object)
        *object = nullptr;
    return ZEL_E_NOINTERFACE;
}

const char* ZelBaseUnknown::ClassName() {
    return "ZelBaseUnknown";
}

int ZelBaseUnknown::IsAKindOf(const char* className) const {
    return className && std::strcmp(className, ClassName()) == 0;
}

void* ZelBaseUnknown::operator new(std::size_t size) {
    // Resolves to the class's own nothrow form below, so both pair malloc with the free in
    // operator delete.
    void* memory = operator new(size, std::nothrow);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void* ZelBaseUnknown::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}

void ZelBaseUnknown::operator delete(void* memory) noexcept {
    std::free(memory);
}

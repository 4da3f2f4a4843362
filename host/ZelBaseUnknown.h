// Root of the host's reference-counted objects.
//
// AddRef adds a reference, Release drops one and destroys the object at zero. QueryInterface
// answers a negative result (and a null pointer) for interfaces an object does not offer; a
// pointer it gives carries one reference. IsAKindOf compares with the static ClassName of every
// class in the object's chain. Host objects are allocated with the host's operator new.
#ifndef ZELBASEUNKNOWN_H
#define ZELBASEUNKNOWN_H

#include <atomic>
#include <cstddef>
#include <new>

typedef long ZelHRESULT;

// Interface identifier, compared field by field.
struct ZelIID {
    unsigned int data1;
    unsigned short data2;
    unsigned short data3;
    unsigned char data4[8];
};

bool operator==(const ZelIID& a, const ZelIID& b);

const ZelHRESULT ZEL_S_OK = 0;
const ZelHRESULT ZEL_E_NOINTERFACE = static_cast<ZelHRESULT>(static_cast<int>(0x80004002));
const ZelHRESULT ZEL_E_FAIL = static_cast<ZelHRESULT>(static_cast<int>(0x80004005));

class ZelBaseUnknown {
public:
    ZelBaseUnknown();
    ZelBaseUnknown(const ZelBaseUnknown&);            // a copy starts with one reference
    ZelBaseUnknown& operator=(const ZelBaseUnknown&); // keeps the target's count

    virtual unsigned long AddRef();
    virtual unsigned long Release();
    virtual ZelHRESULT QueryInterface(const ZelIID& iid, void** object);
    virtual int IsAKindOf(const char* className) const;
    static const char* ClassName();

    // Host allocation of host objects.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory) noexcept;

protected:
    virtual ~ZelBaseUnknown();

private:
    std::atomic<long> _refCount;
};

#endif

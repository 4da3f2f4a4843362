// Pixel buffers of the host's images (see PixelBufferPool.h).
#include "PixelBufferPool.h"

#include "LargeMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Buffers from this size on are mapped rather than taken from the heap; not under
// AddressSanitizer, which checks heap buffers only.
#if defined(__SANITIZE_ADDRESS__)
const std::size_t kMappedFrom = SIZE_MAX;
const std::size_t kSharedCapacity = 0;
#else
const std::size_t kMappedFrom = std::size_t(8) << 20;
// Room for a few dozen tiles of a large viewer.
const std::size_t kSharedCapacity = std::size_t(64) << 20;
#endif

unsigned char* NewBuffer(std::size_t bytes) {
    if (bytes >= kMappedFrom)
        return AllocateLargeBlock(bytes);
    return static_cast<unsigned char*>(std::calloc(bytes, 1));
}

void FreeBuffer(unsigned char* buffer, std::size_t bytes) {
    if (bytes >= kMappedFrom)
        FreeLargeBlock(buffer, bytes);
    else
        std::free(buffer);
}

} // namespace

PixelBufferPool::PixelBufferPool(std::size_t capacity)
    : _capacity(capacity), _count(0), _keptBytes(0) {}

PixelBufferPool::~PixelBufferPool() {
    for (std::size_t i = 0; i < _count; ++i)
        FreeBuffer(_kept[i].buffer, _kept[i].bytes);
}

PixelBufferPool::Kept PixelBufferPool::RemoveAt(std::size_t index) {
    const Kept removed = _kept[index];
    for (std::size_t i = index + 1; i < _count; ++i)
        _kept[i - 1] = _kept[i];
    --_count;
    _keptBytes -= removed.bytes;
    return removed;
}

unsigned char* PixelBufferPool::Take(std::size_t bytes) {
    bool zeroed = false;
    unsigned char* buffer = Take(bytes, zeroed);
    if (buffer && !zeroed)
        std::memset(buffer, 0, bytes);
    return buffer;
}

unsigned char* PixelBufferPool::Take(std::size_t bytes, bool& zeroed) {
    zeroed = false;
    if (!bytes)
        return nullptr;
    Kept stale;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The newest of that size: the likeliest still to be in the caches.
        for (std::size_t i = _count; i-- > 0;)
            if (_kept[i].bytes == bytes)
                return RemoveAt(i).buffer;
        // None: the oldest kept buffer goes, so that buffers of sizes no longer asked for are
        // freed as new sizes come instead of being held beside them.
        if (_count > 0)
            stale = RemoveAt(0);
    }
    if (stale.buffer)
        FreeBuffer(stale.buffer, stale.bytes);
    zeroed = true;
    return NewBuffer(bytes);
}

void PixelBufferPool::Give(unsigned char* buffer, std::size_t bytes) {
    if (!buffer)
        return;
    if (bytes > _capacity) {
        FreeBuffer(buffer, bytes);
        return;
    }
    Kept evicted[kMaxKept];
    std::size_t evictedCount = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        while (_count > 0 && (_count == kMaxKept || _keptBytes + bytes > _capacity))
            evicted[evictedCount++] = RemoveAt(0);
        _kept[_count++] = Kept{buffer, bytes};
        _keptBytes += bytes;
    }
    for (std::size_t i = 0; i < evictedCount; ++i)
        FreeBuffer(evicted[i].buffer, evicted[i].bytes);
}

std::size_t PixelBufferPool::KeptBytes() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _keptBytes;
}

PixelBufferPool& PixelBufferPool::Shared() {
    // Never destroyed: images may still be released while the process's statics go.
    alignas(PixelBufferPool) static unsigned char storage[sizeof(PixelBufferPool)];
    static PixelBufferPool* pool = new (storage) PixelBufferPool(kSharedCapacity);
    return *pool;
}

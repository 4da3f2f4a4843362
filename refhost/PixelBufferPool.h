// Pixel buffers for the host's images, with the buffers of images just destroyed kept for the
// next images of the same size.
//
// A tiled capture makes and drops hundreds of tile images of one size. A fresh buffer costs the
// drawing thread a page fault for each of its pages and the system's zeroing of them; a kept
// buffer is already mapped. Buffers are kept as they were given back, and zeroed only for a taker
// that needs zeros: most images are written whole before anything reads them (a drawing, a cut,
// a zoom, a format change), and zeroing them would cost whoever drops or makes them a pass over
// their bytes. Buffers from kMappedFrom bytes on come straight from the operating system
// (LargeMemory.h), smaller ones from the heap.
//
// Caveats: a pool keeps at most its capacity in bytes and kMaxKept buffers (the oldest go
// first); a buffer larger than the capacity is never kept. Each request of a size none is kept
// for frees the oldest kept buffer, so buffers of sizes no longer asked for drain away; what is
// kept otherwise stays allocated until a later image takes it or the pool is destroyed. Safe to
// use from any thread.
#ifndef PIXELBUFFERPOOL_H
#define PIXELBUFFERPOOL_H

#include <cstddef>
#include <mutex>

class PixelBufferPool {
public:
    static constexpr std::size_t kMaxKept = 32;

    explicit PixelBufferPool(std::size_t capacity);
    ~PixelBufferPool();

    // Zeroed bytes, a kept buffer of exactly that size when there is one (else the oldest kept
    // buffer is freed); null when bytes is 0 or memory is short.
    unsigned char* Take(std::size_t bytes);
    // The same buffer without zeroing a kept one: zeroed tells whether its bytes are zeros (a
    // new buffer) or whatever its last user left.
    unsigned char* Take(std::size_t bytes, bool& zeroed);
    // Takes back a buffer of Take with the size it was taken with: kept as it is when there is
    // room, else freed. Null is ignored.
    void Give(unsigned char* buffer, std::size_t bytes);
    // The bytes kept now.
    std::size_t KeptBytes();

    // The pool of every host image. It keeps nothing under AddressSanitizer, which checks
    // heap buffers as they are freed and reused.
    static PixelBufferPool& Shared();

private:
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    struct Kept {
        unsigned char* buffer = nullptr;
        std::size_t bytes = 0;
    };

    // Removes the kept buffer at index, keeping the others in the order they were given.
    Kept RemoveAt(std::size_t index);

    const std::size_t _capacity;
    std::mutex _mutex;
    Kept _kept[kMaxKept]; // oldest first
    std::size_t _count;
    std::size_t _keptBytes;
};

#endif

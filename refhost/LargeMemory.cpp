// Large zeroed blocks from the operating system (see LargeMemory.h).
#include "LargeMemory.h"

#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Takes whole blocks straight from the system and gives them back, through VirtualAlloc on Windows
// and mmap elsewhere. Both hand out pages that read as zero, so nothing is cleared here.
unsigned char* AllocateLargeBlock(std::size_t bytes) {
    return static_cast<unsigned char*>(
        VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreeLargeBlock(unsigned char* block, std::size_t) {
    if (block)
        VirtualFree(block, 0, MEM_RELEASE);
}

#else

#include <sys/mman.h>

unsigned char* AllocateLargeBlock(std::size_t bytes) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // Only a hint: its result is ignored because the mapping works with ordinary pages too.
    madvise(memory, bytes, MADV_HUGEPAGE);
    return static_cast<unsigned char*>(memory);
}

void FreeLargeBlock(unsigned char* block, std::size_t bytes) {
    if (block)
        munmap(block, bytes);
}

#endif

// Byte counts handed through interfaces that pass unsigned long, which is 32 bits on Windows
// (LLP64) and 64 bits on Linux (LP64): a count too large for it becomes the largest value
// instead of wrapping to a small one.
#ifndef BYTECOUNT_H
#define BYTECOUNT_H

#include <cstdint>
#include <limits>

// The count, or the largest unsigned long when it does not fit.
inline unsigned long SaturateToULong(std::uint64_t count) {
    constexpr unsigned long largest = std::numeric_limits<unsigned long>::max();
    return count > largest ? largest : static_cast<unsigned long>(count);
}

#endif

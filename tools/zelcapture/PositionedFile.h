// Whole transfers at a byte offset of a file open by its descriptor, as the staging files of a
// picture assembled on disk are written and read back: short transfers and interruptions by a
// signal are gone on from, so that a caller sees all of its bytes moved or an error.
//
// Caveats:
// - POSIX only (pread and pwrite); several threads may transfer at once at different offsets.
// - On false, errno says why; a transfer the system ends without moving a byte sets ENOSPC for
//   a write and EIO for a read (the end of the file).
#ifndef ZELCAPTURE_POSITIONEDFILE_H
#define ZELCAPTURE_POSITIONEDFILE_H

#include <cstddef>
#include <cstdint>

namespace ZelCapture {

// Writes count bytes into fd at offset; false when they could not all be written.
bool WriteAllAt(int fd, const unsigned char* bytes, std::size_t count, std::uint64_t offset);

// Reads count bytes of fd at offset; false when they could not all be read.
bool ReadAllAt(int fd, unsigned char* bytes, std::size_t count, std::uint64_t offset);

} // namespace ZelCapture

#endif

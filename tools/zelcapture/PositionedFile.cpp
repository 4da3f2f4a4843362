// Whole transfers at a byte offset of a file (see PositionedFile.h).
#include "PositionedFile.h"

#include <cerrno>
#include <unistd.h>

namespace ZelCapture {

// pwrite takes its own offset and leaves the descriptor's file position alone; on false, errno
// says why and a leading part may already be written.
bool WriteAllAt(int fd, const unsigned char* bytes, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t done = pwrite(fd, bytes, count, static_cast<off_t>(offset));
        // Interrupted before any byte moved, so the same range is tried again.
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        // After 60 of 100 bytes at 4096, the next call writes 40 at 4156.
        bytes += done;
        count -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool ReadAllAt(int fd, unsigned char* bytes, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t done = pread(fd, bytes, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // End of file before count bytes: pread sets no errno for it.
            if (done == 0)
                errno = EIO;
            return false;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

} // namespace ZelCapture

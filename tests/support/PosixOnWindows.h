// The few POSIX calls the test programs use (environment variables, fresh temporary
// directories), for their Windows build, where the C runtime lacks them. The Windows build
// includes this header first in every test program; elsewhere it is empty.
#ifndef POSIXONWINDOWS_H
#define POSIXONWINDOWS_H

#if defined(_WIN32)

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>
#include <sys/stat.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Sets the variable in the process environment (which the host reads and which can hold
// empty text) and in the C runtime's copy (for std::getenv; an empty value there removes it).
inline int setenv(const char* name, const char* value, int overwrite) {
    SetLastError(ERROR_SUCCESS);
    if (!overwrite && (GetEnvironmentVariableA(name, nullptr, 0) != 0 ||
                       GetLastError() != ERROR_ENVVAR_NOT_FOUND))
        return 0;
    // The runtime's call also changes the process environment, so it goes first.
    if (_putenv_s(name, value) != 0)
        return -1;
    return SetEnvironmentVariableA(name, value) ? 0 : -1;
}

// Removes the variable from both.
inline int unsetenv(const char* name) {
    SetEnvironmentVariableA(name, nullptr);
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

// Replaces the final XXXXXX of pattern and makes the directory; null on failure.
inline char* mkdtemp(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = length >= 6 ? length - 6 : length; i < length; ++i)
            pattern[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[std::rand() % 36];
        if (_mkdir(pattern) == 0)
            return pattern;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

// mkdir with the POSIX mode argument, which Windows has no use for.
inline int mkdir(const char* path, int) {
    return _mkdir(path);
}

// Windows has no symbolic links that the tests could make (Wine neither): the call fails, and
// the tests of link handling skip themselves on Windows.
inline int symlink(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

// Without links, the entry itself is the file.
inline int lstat(const char* path, struct stat* info) {
    return stat(path, info);
}

#endif

#endif

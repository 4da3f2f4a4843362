// The files that two builds of the same tests exchange in one run: the folder in ZEL_PICTURE_DIR
// and, in ZEL_PICTURE_MODE, whether this build writes its files there ("write") or compares its
// own with them (anything else). scripts/run-wine-tests has the Linux build write and the
// Windows build compare.
#ifndef PICTUREEXCHANGE_H
#define PICTUREEXCHANGE_H

#include <cstdlib>
#include <cstring>
#include <string>

struct PictureExchange {
    std::string directory;
    bool write = false;
};

// Reads the two variables; false when either is not set (the test then skips).
inline bool ReadPictureExchange(PictureExchange& exchange) {
    // Copies: setting a variable may move the environment's texts.
    const char* directory = std::getenv("ZEL_PICTURE_DIR");
    const char* mode = std::getenv("ZEL_PICTURE_MODE");
    if (!directory || !*directory || !mode)
        return false;
    exchange.directory = directory;
    exchange.write = std::strcmp(mode, "write") == 0;
    return true;
}

#endif

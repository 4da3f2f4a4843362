// Writing tile files, and reading them back for the combined tile list.
#include "capture/TileFiles.h"

#include "capture/CaptureSettings.h"
#include "capture/HostRef.h"

#include "host/ZelPixelImage.h"
#include "host/ZelString.h"
#include "host/ZelSystem.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ZelMMediaCapture {

namespace {

ZelUnicodeString Number(int value) {
    ZelUnicodeString text;
    text.BuildFromNum(value, "%d");
    return text;
}

// Six letters or digits that differ between calls, moments and (through the address of a
// static, placed anew in each process) processes; uniqueness itself comes from the exclusive
// creation, retried on a taken name.
void UniqueSuffix(char text[7]) {
    // Both its value and its address go into the mix below.
    static std::uint64_t counter = 0;
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The multiplier is odd, so two calls within one clock tick still start from different values
    // of x.
    x ^= ++counter * 0x9E3779B97F4A7C15ull;
    x ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&counter));
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Each round mixes high bits into the low ones before the remainder picks one of 62
    // characters; sizeof counts the terminator too, hence the minus 1.
    for (int i = 0; i < 6; ++i) {
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        text[i] = letters[x % (sizeof letters - 1)];
    }
    text[6] = '\0';
}

// Callers clear errno before the call they report, so a nonzero value here belongs to that call;
// fallback stands in when the call failed without setting one.
int ErrorOr(int fallback) {
    return errno ? errno : fallback;
}

} // namespace

// Every failure is counted, but only the first stores its place and error: three failures leave
// count at 3 and the fields of the first.
void TileFileFailures::Record(int fileBlock, int fileColumn, int fileRow, int errorNumber) {
    if (count++ > 0)
        return;
    block = fileBlock;
    column = fileColumn;
    row = fileRow;
    error = errorNumber;
}

// Only the first character decides: "1" and "10" switch the files on, while "0", an empty value
// and an unset variable do not.
bool TileFilesEnabled() {
    const char* value = ZelGetEnv(kWithFilesVariable);
    return value && std::strncmp(value, "1", 1) == 0;
}

ZelUnicodeString TileFileDirectory() {
    const char* directory = ZelGetEnv(kTileDirectoryVariable);
    return ZelUnicodeString(directory ? directory : ZelGetTempDirectory());
}

// With directory "/tmp/", block 2, column 3 and row 1 give "/tmp/image_2_3_1.bmp"; with "/tmp" the
// same tile becomes "/tmpimage_2_3_1.bmp".
ZelUnicodeString BlockTileFileName(const ZelUnicodeString& directory, int block, int column,
                                   int row) {
    ZelUnicodeString name = directory;
    name.Append("image_").Append(Number(block)).Append("_").Append(Number(column));
    name.Append("_").Append(Number(row)).Append(".bmp");
    return name;
}

ZelUnicodeString CombinedTileFileName(const ZelUnicodeString& directory, int column, int row) {
    return BlockTileFileName(directory, 0, column, row);
}

// Only a taken name is tried again, up to 100 times; another error, such as a missing directory,
// ends the loop at once. *error is written only on failure.
ZelUnicodeString ReserveTemporaryName(const ZelUnicodeString& name, int* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[7];
        UniqueSuffix(suffix);
        ZelUnicodeString temporary = name;
        temporary.Append(".tmp-").Append(suffix);
        errno = 0;
        // "x": exclusive creation, which fails on any existing name, a link included.
        if (std::FILE* file = std::fopen(temporary.CastToCharPtr(), "wbx")) {
            std::fclose(file);
            return temporary;
        }
        if (errno != EEXIST)
            break;
    }
    *error = ErrorOr(EEXIST);
    return ZelUnicodeString();
}

// A null tile counts as done: nothing is written and *error keeps its value.
bool WriteTileFile(ZelPixelImage* tile, const ZelUnicodeString& directory, int block, int column,
                   int row, int* error) {
    if (!tile)
        return true;
    const ZelUnicodeString name = BlockTileFileName(directory, block, column, row);
    // This converts the caller's own image, which stays RGB after the call.
    tile->ChangeFormat(ZelPixelImageRGB24);
    const ZelUnicodeString temporary = ReserveTemporaryName(name, error);
    // An empty name means the reservation failed and has already set *error.
    bool ok = temporary != "";
    if (ok) {
        errno = 0;
        ok = WriteBMPPixelImage(tile, temporary.CastToCharPtr(), 0) != 0;
        if (ok) {
            // A successful write may still leave errno set, which would then be blamed on the
            // rename.
            errno = 0;
            ok = ZelRenameFile(temporary.CastToCharPtr(), name.CastToCharPtr()) != 0;
        }
        // The error is read before std::remove, which may change errno itself.
        if (!ok) {
            *error = ErrorOr(EIO);
            std::remove(temporary.CastToCharPtr());
        }
    }
    if (!ok)
        RemoveTileFile(name);
    return ok;
}

ZelPixelImage* ReadBlockTileFile(const ZelUnicodeString& directory, int block, int column,
                                 int row) {
    const ZelUnicodeString name = BlockTileFileName(directory, block, column, row);
    HostRef<ZelPixelImage> image(ZelPixelImage::CreateFromFile(ZelString(name), ZelReadOnly, 0));
    // An image object can exist without usable pixels; dropping it here lets callers test for null
    // alone.
    if (image && image->GetFormat() == ZelPixelImageNotCreated)
        image.reset();
    return image.release();
}

void RemoveTileFile(const ZelUnicodeString& name) {
    HostRef<ZelPixelImage> image(ZelPixelImage::CreateFromFile(ZelString(name), ZelReadOnly, 0));
    if (!image)
        return;
    // The format is read while the image is still held; the reference is then given up before the
    // file is removed.
    const bool isTile = image->GetFormat() != ZelPixelImageNotCreated;
    image.reset();
    if (isTile)
        std::remove(name.CastToCharPtr());
}

} // namespace ZelMMediaCapture

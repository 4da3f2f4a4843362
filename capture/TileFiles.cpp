// Writing tile files (the reading back and moving belongs to the combined tile list).
#include "capture/TileFiles.h"

#include "host/ZelPixelImage.h"
#include "host/ZelSystem.h"
#include "host/ZelUnicodeString.h"

#include <cstring>

namespace ZelMMediaCapture {

namespace {

ZelUnicodeString DirectoryText() {
    const char* directory = ZelGetEnv("TILING_TEMP_DIRECTORY");
    return ZelUnicodeString(directory ? directory : ZelGetTempDirectory());
}

ZelUnicodeString Number(int value) {
    ZelUnicodeString text;
    text.BuildFromNum(value, "%d");
    return text;
}

ZelUnicodeString BlockTileFileName(int block, int column, int row) {
    ZelUnicodeString name = DirectoryText();
    name.Append("image_").Append(Number(block)).Append("_").Append(Number(column));
    name.Append("_").Append(Number(row)).Append(".bmp");
    return name;
}

} // namespace

bool TileFilesEnabled() {
    const char* value = ZelGetEnv("CAPTURE_VIEWER_WITH_FILES");
    return value && std::strncmp(value, "1", 1) == 0;
}

void WriteTileFile(ZelPixelImage* tile, int block, int column, int row) {
    if (!tile)
        return;
    ZelUnicodeString name = BlockTileFileName(block, column, row);
    tile->ChangeFormat(ZelPixelImageRGB24);
    WriteBMPPixelImage(tile, name.CastToCharPtr(), 0); // a lost file is not detected
}

} // namespace ZelMMediaCapture

// Writing tile files, and reading them back and moving them for the combined tile list.
#include "capture/TileFiles.h"

#include "host/ZelPixelImage.h"
#include "host/ZelString.h"
#include "host/ZelSystem.h"

#include <cstring>

namespace ZelMMediaCapture {

namespace {

ZelUnicodeString Number(int value) {
    ZelUnicodeString text;
    text.BuildFromNum(value, "%d");
    return text;
}

} // namespace

bool TileFilesEnabled() {
    const char* value = ZelGetEnv("CAPTURE_VIEWER_WITH_FILES");
    return value && std::strncmp(value, "1", 1) == 0;
}

ZelUnicodeString TileFileDirectory() {
    const char* directory = ZelGetEnv("TILING_TEMP_DIRECTORY");
    return ZelUnicodeString(directory ? directory : ZelGetTempDirectory());
}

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

void WriteTileFile(ZelPixelImage* tile, int block, int column, int row) {
    if (!tile)
        return;
    ZelUnicodeString name = BlockTileFileName(TileFileDirectory(), block, column, row);
    tile->ChangeFormat(ZelPixelImageRGB24);
    WriteBMPPixelImage(tile, name.CastToCharPtr(), 0); // a lost file is not detected
}

ZelPixelImage* ReadBlockTileFile(const ZelUnicodeString& directory, int block, int column,
                                 int row) {
    const ZelUnicodeString name = BlockTileFileName(directory, block, column, row);
    ZelPixelImage* image = ZelPixelImage::CreateFromFile(ZelString(name), ZelReadOnly, 0);
    if (image && image->GetFormat() == ZelPixelImageNotCreated) {
        image->Release();
        return nullptr;
    }
    return image;
}

void MoveBlockTileFile(const ZelUnicodeString& directory, int block, int column, int row,
                       int combinedColumn, int combinedRow) {
    const ZelUnicodeString from = BlockTileFileName(directory, block, column, row);
    const ZelUnicodeString to = CombinedTileFileName(directory, combinedColumn, combinedRow);
    if (std::strcmp(from.CastToCharPtr(), to.CastToCharPtr()) == 0)
        return;
    ZelRenameFile(from.CastToCharPtr(), to.CastToCharPtr()); // a failed move is not detected
}

} // namespace ZelMMediaCapture

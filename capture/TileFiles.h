// Tile files: tiles of callback and image-list captures written as BMP files, and read back and
// moved to the names of a combined grid after a multi-viewpoint capture.
//
// The file way is on when "CAPTURE_VIEWER_WITH_FILES" is set and its value begins with "1".
// Names are the directory text ("TILING_TEMP_DIRECTORY", else the host's temporary directory,
// used as it stands: no separator is added) followed by "image_" block "_" column "_" row
// ".bmp", the numbers in decimal; columns count from 1 at the left, rows from 1 at the bottom.
// Combined tile files use block 0, so the files of a block-0 capture already carry them.
//
// Every file is written under a unique temporary name beside its final name (reserved by an
// exclusive creation, which never opens an existing name or link) and renamed onto the final
// name when complete, so a tile file is whole or absent and a link at its name is replaced, not
// written through.
//
// Caveats:
// - A file that cannot be written or moved is reported through TileFileFailures, with the C
//   library's error number the failed call left (0 when it left none); the capture goes on.
// - A tile that could not be written leaves no file of its name: an older tile file there
//   would pass for this capture's.
#ifndef TILEFILES_H
#define TILEFILES_H

#include "host/ZelUnicodeString.h"

class ZelPixelImage;

namespace ZelMMediaCapture {

// How many tile files of a capture could not be written or moved, and the first of them.
struct TileFileFailures {
    int count = 0;
    int block = 0; // the file's block, column and row (a combined file: block 0, its cell)
    int column = 0;
    int row = 0;
    int error = 0;

    void Record(int fileBlock, int fileColumn, int fileRow, int errorNumber);
};

// True when "CAPTURE_VIEWER_WITH_FILES" switches the file way on (read at every call). A capture
// object set with SetTileFiles decides for itself instead.
bool TileFilesEnabled();

// Converts the tile to RGB and writes it as the block tile file of (block, column, row) in
// directory (the directory text); column and row count from 1. The caller keeps its reference
// to the tile. False, with the error number in *error, when the file could not be written.
bool WriteTileFile(ZelPixelImage* tile, const ZelUnicodeString& directory, int block, int column,
                   int row, int* error);

// The directory text of tile files from the environment, read now.
ZelUnicodeString TileFileDirectory();

// directory + "image_" block "_" column "_" row ".bmp".
ZelUnicodeString BlockTileFileName(const ZelUnicodeString& directory, int block, int column,
                                   int row);
// The name of the combined grid's cell (column, row): the block tile file name of block 0.
ZelUnicodeString CombinedTileFileName(const ZelUnicodeString& directory, int column, int row);

// A new empty file beside name, created exclusively under name + ".tmp-" and a unique suffix;
// its name, or an empty name with *error set when none could be made.
ZelUnicodeString ReserveTemporaryName(const ZelUnicodeString& name, int* error);

// The block tile file read back, with one reference for the caller; null when it is missing,
// unreadable or reads as an unusable image.
ZelPixelImage* ReadBlockTileFile(const ZelUnicodeString& directory, int block, int column, int row);

// Removes the file at name when it reads back as a tile image; anything else (a folder, another
// kind of file) is left alone.
void RemoveTileFile(const ZelUnicodeString& name);

} // namespace ZelMMediaCapture

#endif

// Tile files: tiles of callback and image-list captures written as BMP files, and read back and
// moved to the names of a combined grid after a multi-viewpoint capture.
//
// The file way is on when "CAPTURE_VIEWER_WITH_FILES" is set and its value begins with "1".
// Names are the directory text ("TILING_TEMP_DIRECTORY", else the host's temporary directory,
// used as it stands: no separator is added) followed by "image_" block "_" column "_" row
// ".bmp", the numbers in decimal; columns count from 1 at the left, rows from 1 at the bottom.
// Combined tile files use block 0, so the files of a block-0 capture already carry them.
//
// Caveats: a file that cannot be written or moved is not detected; the library never deletes
// a tile file.
#ifndef TILEFILES_H
#define TILEFILES_H

#include "host/ZelUnicodeString.h"

class ZelPixelImage;

namespace ZelMMediaCapture {

// True when "CAPTURE_VIEWER_WITH_FILES" switches the file way on (read at every call).
bool TileFilesEnabled();

// Converts the tile to RGB and writes it as the block tile file of (block, column, row);
// column and row count from 1. The caller keeps its reference to the tile.
void WriteTileFile(ZelPixelImage* tile, int block, int column, int row);

// The directory text of tile files, read now.
ZelUnicodeString TileFileDirectory();

// directory + "image_" block "_" column "_" row ".bmp".
ZelUnicodeString BlockTileFileName(const ZelUnicodeString& directory, int block, int column,
                                   int row);
// The name of the combined grid's cell (column, row): the block tile file name of block 0.
ZelUnicodeString CombinedTileFileName(const ZelUnicodeString& directory, int column, int row);

// The block tile file read back, with one reference for the caller; null when it is missing,
// unreadable or reads as an unusable image.
ZelPixelImage* ReadBlockTileFile(const ZelUnicodeString& directory, int block, int column, int row);

// Moves the block tile file to the combined name of (combinedColumn, combinedRow). A file whose
// two names are the same stays where it is.
void MoveBlockTileFile(const ZelUnicodeString& directory, int block, int column, int row,
                       int combinedColumn, int combinedRow);

} // namespace ZelMMediaCapture

#endif

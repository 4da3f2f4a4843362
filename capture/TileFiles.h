// Tile files: tiles of callback and image-list captures written as BMP files.
//
// The file way is on when "CAPTURE_VIEWER_WITH_FILES" is set and its value begins with "1".
// Names are the directory text ("TILING_TEMP_DIRECTORY", else the host's temporary directory,
// used as it stands) followed by "image_" block "_" column "_" row ".bmp".
#ifndef TILEFILES_H
#define TILEFILES_H

class ZelPixelImage;

namespace ZelMMediaCapture {

// True when "CAPTURE_VIEWER_WITH_FILES" switches the file way on (read at every call).
bool TileFilesEnabled();

// Converts the tile to RGB and writes it as the block tile file of (block, column, row);
// column and row count from 1. The caller keeps its reference to the tile.
void WriteTileFile(ZelPixelImage* tile, int block, int column, int row);

} // namespace ZelMMediaCapture

#endif

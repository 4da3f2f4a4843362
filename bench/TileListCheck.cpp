// zeltilecheck: how much of a picture a grid of tile files reproduces. The tiles are placed side
// by side the way a user without the capture's arithmetic would place them: each column as wide
// as its widest tile, each row as high as its highest, columns from the left, rows from the
// bottom. Prints the share of the picture's pixels that some tile covers and the share equal to
// the picture, byte for byte.
//
// usage: zeltilecheck PICTURE.bmp COLUMNS ROWS TILE-PATTERN
//   TILE-PATTERN holds %c and %r for the column and row (both from 1), for example
//   out-%c-%r.bmp (--image-list) or dir/image_0_%c_%r.bmp (--tiles-to).
#include "host/ZelPixelImage.h"
#include "host/ZelString.h"
#include "refhost/PixelFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ZelPixelImage* Read(const std::string& path) {
    ZelPixelImage* image = ZelPixelImage::CreateFromFile(ZelString(path.c_str()), ZelReadOnly, 0);
    if (image && image->GetFormat() == ZelPixelImageNotCreated) {
        image->Release();
        return nullptr;
    }
    return image;
}

std::string TileName(const std::string& pattern, int column, int row) {
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 'c' || pattern[i + 1] == 'r')) {
            name += std::to_string(pattern[i + 1] == 'c' ? column : row);
            ++i;
        } else {
            name += pattern[i];
        }
    }
    return name;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: zeltilecheck PICTURE.bmp COLUMNS ROWS TILE-PATTERN\n");
        return 2;
    }
    ZelPixelImage* picture = Read(argv[1]);
    const int columns = std::atoi(argv[2]);
    const int rows = std::atoi(argv[3]);
    ZelRefHost::PixelFormat format;
    if (!picture || !ZelRefHost::PixelFormatOf(picture->GetFormat(), format) || columns < 1 ||
        rows < 1) {
        std::fprintf(stderr, "zeltilecheck: no picture %s or no grid\n", argv[1]);
        return 1;
    }
    int width = 0, height = 0;
    picture->GetSize(width, height);
    const int b = ZelRefHost::BytesPerPixel(format);
    std::vector<ZelPixelImage*> tiles(static_cast<std::size_t>(columns) * rows, nullptr);
    std::vector<int> columnWidth(static_cast<std::size_t>(columns), 0);
    std::vector<int> rowHeight(static_cast<std::size_t>(rows), 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            ZelPixelImage* tile = Read(TileName(argv[4], c + 1, r + 1));
            tiles[static_cast<std::size_t>(r) * columns + c] = tile;
            if (!tile)
                continue;
            int tw = 0, th = 0;
            tile->GetSize(tw, th);
            columnWidth[c] = std::max(columnWidth[c], tw);
            rowHeight[r] = std::max(rowHeight[r], th);
        }
    }
    long long covered = 0, equal = 0;
    std::vector<unsigned char> seen(static_cast<std::size_t>(width) * height, 0);
    int y0 = 0;
    for (int r = 0; r < rows; ++r) {
        int x0 = 0;
        for (int c = 0; c < columns; ++c) {
            ZelPixelImage* tile = tiles[static_cast<std::size_t>(r) * columns + c];
            if (tile && tile->GetFormat() == picture->GetFormat()) {
                int tw = 0, th = 0;
                tile->GetSize(tw, th);
                const unsigned char* in = tile->GetPixelsToRead();
                const unsigned char* ref = picture->GetPixelsToRead();
                for (int y = 0; y < th && y0 + y < height; ++y) {
                    for (int x = 0; x < tw && x0 + x < width; ++x) {
                        const std::size_t at = static_cast<std::size_t>(y0 + y) * width + x0 + x;
                        if (seen[at])
                            continue;
                        seen[at] = 1;
                        ++covered;
                        const unsigned char* p = in + (static_cast<std::size_t>(y) * tw + x) * b;
                        if (std::memcmp(p, ref + at * b, static_cast<std::size_t>(b)) == 0)
                            ++equal;
                    }
                }
            }
            x0 += columnWidth[c];
        }
        y0 += rowHeight[r];
    }
    const double pixels = static_cast<double>(width) * height;
    std::printf("covered %.1f %% equal %.1f %% (%d x %d, %d x %d tiles)\n",
                100.0 * static_cast<double>(covered) / pixels,
                100.0 * static_cast<double>(equal) / pixels, width, height, columns, rows);
    for (ZelPixelImage* tile : tiles)
        if (tile)
            tile->Release();
    picture->Release();
    return 0;
}

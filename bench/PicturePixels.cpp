// zelpicturepixels: the raw pixels of a PNG or TIFF picture on standard output, top row first,
// decoded by libpng or libtiff. The benchmark compares pictures by their pixels with it and
// times a one-core gzip of the same raw bytes.
//
//   zelpicturepixels PICTURE.png|PICTURE.tif > PIXELS
#include <cstdio>
#include <cstring>
#include <png.h>
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

bool WritePngPixels(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_set_benign_errors(png, 0);
    png_init_io(png, file);
    png_read_info(png, info);
    std::vector<unsigned char> row(png_get_rowbytes(png, info));
    bool written = true;
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) {
        png_read_row(png, row.data(), nullptr);
        written = written && std::fwrite(row.data(), 1, row.size(), stdout) == row.size();
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return written;
}

bool WriteTiffPixels(const char* path) {
    TIFF* tiff = TIFFOpen(path, "r");
    if (!tiff)
        return false;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize64(tiff)));
    bool ok = true;
    for (std::uint32_t y = 0; ok && y < height; ++y)
        ok = TIFFReadScanline(tiff, row.data(), y, 0) == 1 &&
             std::fwrite(row.data(), 1, row.size(), stdout) == row.size();
    TIFFClose(tiff);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: zelpicturepixels PICTURE.png|PICTURE.tif > PIXELS\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    const bool tiff = path.size() > 4 && (path.compare(path.size() - 4, 4, ".tif") == 0 ||
                                          path.compare(path.size() - 5, 5, ".tiff") == 0);
    if (!(tiff ? WriteTiffPixels(argv[1]) : WritePngPixels(argv[1]))) {
        std::fprintf(stderr, "zelpicturepixels: cannot decode %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// Writing a ZelPixelImage as a PNG, BMP or TIFF file.
#include "ImageWriter.h"

#include "MessageText.h"
#include "OutputFile.h"
#include "PictureEncoder.h"
#include "host/ZelPixelImage.h"

#include <cstdint>

namespace ZelCapture {

// Meant to be asked with the planned size, as it needs no pixels. why is set only when the answer
// is false.
bool FormatHolds(OutputKind kind, PixelSize size, int bytesPerPixel, std::string& why) {
    // Rounding up to a multiple of 4: 5 pixels of 3 bytes are 15, plus 3 is 18, divided by 4 is 4,
    // times 4 is 16 bytes. The 64-bit casts keep large sides from overflowing.
    if (kind == OutputKind::Bmp) {
        // Rows padded to 4 bytes, the headers (at most 1 KiB with a palette) before them.
        const std::uint64_t rowBytes =
            (static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(bytesPerPixel) +
             3) /
            4 * 4;
        // 2048 bytes leave room for the headers. At 4 bytes a pixel, 30000 x 30000 is 3.6 billion
        // bytes and fits; 40000 x 40000 is 6.4 billion and does not.
        if (rowBytes * static_cast<std::uint64_t>(size.height) + 2048 <= 0xFFFFFFFFull)
            return true;
        why = "a BMP file holds at most 4 GiB";
        return false;
    }
    return true;
}

namespace {

// The rows of a picture held in memory, read in place.
class ImageRows : public PictureRows {
public:
    // Does not own the pixels: the image must outlive this object.
    ImageRows(const unsigned char* pixels, std::size_t rowBytes)
        : _pixels(pixels), _rowBytes(rowBytes) {}
    // Returns a pointer into the image, so the row count and the scratch buffer go unused and
    // nothing is copied. The offset is computed as size_t, beyond the range of int.
    const unsigned char* Rows(int first, int, std::vector<unsigned char>&) override {
        return _pixels + static_cast<std::size_t>(first) * _rowBytes;
    }
    std::string Failure() const override { return "the picture has no pixels to write"; }

private:
    const unsigned char* _pixels;
    std::size_t _rowBytes;
};

} // namespace

bool WriteEncoded(const ZelPixelImage* image, OutputKind kind, std::FILE* stream, float dpi,
                  const EncodeSettings& settings, std::string& error) {
    int width = 0, height = 0;
    image->GetSize(width, height);
    const unsigned char* pixels = image->GetPixelsToRead();
    ZelRefHost::PixelFormat format;
    // The order matters: format is filled in by PixelFormatOf and may be compared only after that
    // succeeded. Grey with alpha is refused.
    if (!pixels || !ZelRefHost::PixelFormatOf(image->GetFormat(), format) ||
        format == ZelRefHost::PixelFormat::GreyAlpha) {
        error = "the picture has no pixels to write";
        return false;
    }
    PictureResolution resolution;
    resolution.xMillimetres = image->GetXPixelSize();
    resolution.yMillimetres = image->GetYPixelSize();
    resolution.dpi = dpi;
    // Rows are taken to follow each other without padding: width times the bytes of a pixel.
    ImageRows rows(pixels, static_cast<std::size_t>(width) *
                               static_cast<std::size_t>(ZelRefHost::BytesPerPixel(format)));
    return EncodePicture(kind, stream, width, height, format, resolution, settings, rows, nullptr,
                         error);
}

bool WriteImage(const ZelPixelImage* image, OutputFile& file, OutputKind kind, std::string& error,
                float dpi, const EncodeSettings& settings) {
    // Through the temporary file's own stream: never reopened by its name.
    std::string why;
    // The encoder's reason goes into why first, so that error can put the final name before it.
    if (!WriteEncoded(image, kind, file.Stream(), dpi, settings, why)) {
        error = "cannot write " + QuotedName(file.FinalPath()) + ": " + why;
        file.Abandon();
        return false;
    }
    // Commit is reached only after the whole picture was encoded; until then, nothing carries the
    // final name.
    return file.Commit(error);
}

bool WriteImageFile(const ZelPixelImage* image, const std::string& path, OutputKind kind,
                    std::string& error) {
    OutputFile file;
    if (!file.Open(path, error))
        return false;
    return WriteImage(image, file, kind, error);
}

} // namespace ZelCapture

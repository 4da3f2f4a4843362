// PictureWriter: PNG (stb) or BMP (reference host) through an atomic file.
#include "PictureWriter.h"

#include "host/ZelPixelImage.h"
#include "refhost/BmpFile.h"
#include "refhost/PixelFormat.h"
#include "refhost/RefAtomicFile.h"

#include "stb_image_write.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace ZelGrab {

namespace {

// Appends what stb's writer hands over to a byte vector; a failed growth empties it and stops.
struct PngSink {
    std::vector<unsigned char> bytes;
    bool failed = false;
};

// Runs as stb's write callback, with context being the PngSink that EncodePng passes in. Each
// block goes after the bytes already held, so several calls would still build one stream in order.
void AppendToSink(void* context, void* data, int size) {
    PngSink& sink = *static_cast<PngSink*>(context);
    if (sink.failed || size <= 0)
        return;
    const unsigned char* begin = static_cast<const unsigned char*>(data);
    sink.bytes.reserve(sink.bytes.size() + std::size_t(size));
    sink.bytes.insert(sink.bytes.end(), begin, begin + size);
}

} // namespace

// An empty vector is the only failure signal: a null image, an unsupported format, a non-positive
// size, an overlong row and a failed encode all look the same to the caller.
std::vector<unsigned char> EncodePng(const ZelPixelImage* image) {
    if (!image)
        return {};
    int width = 0, height = 0;
    image->GetSize(width, height);
    ZelRefHost::PixelFormat format;
    const unsigned char* pixels = image->GetPixelsToRead();
    if (!pixels || !ZelRefHost::PixelFormatOf(image->GetFormat(), format) ||
        !ZelRefHost::HasColour(format) || width <= 0 || height <= 0)
        return {};
    const int channels = ZelRefHost::BytesPerPixel(format);
    // Rows are taken as tightly packed. The product is 64-bit because stb takes the stride as an
    // int: 600000000 RGBA pixels need 2400000000 bytes, above the limit of 2147483647. For 300 by
    // 250 RGB the stride is 900 and the top row starts at byte 224100.
    const long long stride = static_cast<long long>(width) * channels;
    if (stride > 0x7FFFFFFF)
        return {};
    // The top row is the image's last; a negative stride walks up from it.
    const unsigned char* top = pixels + stride * (height - 1);
    PngSink sink;
    try {
        if (!stbi_write_png_to_func(AppendToSink, &sink, width, height, channels, top,
                                    -static_cast<int>(stride)))
            return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
    // The move hands over the buffer; without it the conditional would copy the whole PNG.
    return sink.failed ? std::vector<unsigned char>() : std::move(sink.bytes);
}

bool WritePicture(const ZelPixelImage* image, OutputKind kind, RefAtomicFile& file,
                  std::string& error) {
    const std::string path = file.FinalPath();
    bool written = false;
    if (kind == OutputKind::Png) {
        const std::vector<unsigned char> bytes = EncodePng(image);
        if (bytes.empty()) {
            error = "cannot write " + path + ": the PNG encoder failed";
            file.Abandon();
            return false;
        }
        written = std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size();
    } else {
        written = RefWriteBmpStream(image, file.Stream());
    }
    // Commit runs only after a complete write, so a short one never gets the final name.
    if (!written || !file.Commit()) {
        // The text is built before Abandon, whose file calls could change errno.
        error = "cannot write " + path + ": " + std::strerror(errno);
        file.Abandon();
        return false;
    }
    return true;
}

} // namespace ZelGrab

// The picture formats the commands write, by the output file's name.
#include "tools/common/OutputKind.h"

#include "tools/common/CommandText.h"

namespace ZelTools {

namespace {

// The last part of a path: what follows its last folder separator.
std::string BaseName(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

OutputKind OutputKindOf(const std::string& path) {
    static const struct {
        const char* ending;
        OutputKind kind;
    } kEndings[] = {{".png", OutputKind::Png},
                    {".bmp", OutputKind::Bmp},
                    {".tif", OutputKind::Tiff},
                    {".tiff", OutputKind::Tiff},
                    {".dzi", OutputKind::DeepZoom}};
    const std::string base = Lower(BaseName(path));
    for (const auto& entry : kEndings) {
        const std::string ending = entry.ending;
        if (base.size() > ending.size() && EndsWith(base, ending))
            return entry.kind;
    }
    return OutputKind::None;
}

} // namespace ZelTools

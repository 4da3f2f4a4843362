// The picture formats the commands write, named by the ending of the output file's name. Each
// command takes the kinds it can write and refuses the others.
//
// Caveats:
// - The ending is read in any letter case, and only after a name: "dir/.png" names no picture.
// - On Windows a '\' also separates folders; elsewhere it is a character of the name.
#ifndef ZELTOOLS_OUTPUTKIND_H
#define ZELTOOLS_OUTPUTKIND_H

#include <string>

namespace ZelTools {

// A picture format, or None for a name that ends in none of theirs.
enum class OutputKind { None, Png, Bmp, Tiff, DeepZoom };

// The kind of the name's ending: .png, .bmp, .tif or .tiff, or .dzi (a deep-zoom pyramid).
OutputKind OutputKindOf(const std::string& path);

} // namespace ZelTools

#endif

// A reader of binary PLY files of triangles (see BinaryPly.h).
#include "BinaryPly.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The vertex properties the reader takes, in the order of RefSceneVertex's fields.
enum Slot { X, Y, Z, NX, NY, NZ, Red, Green, Blue, Alpha, kSlots };
const char* const kSlotNames[kSlots] = {"x",  "y",   "z",     "nx",   "ny",
                                        "nz", "red", "green", "blue", "alpha"};

// Where a vertex property lies in a vertex's bytes, and whether it is a float or a byte.
struct Property {
    std::size_t offset = 0;
    bool present = false, isFloat = false;
};

// The declarations of a header the reader takes.
struct Header {
    bool bigEndian = false;
    std::size_t vertices = 0, faces = 0, vertexBytes = 0, dataStart = 0;
    Property slots[kSlots];
};

// The words of one header line, split at spaces and tabs.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t", at);
        if (begin == std::string::npos)
            break;
        const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return words;
}

// A count of a header: decimal digits, below 2^31.
bool CountOf(const std::string& word, std::size_t& count) {
    if (word.empty() || word.size() > 10 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::stoull(word);
    count = static_cast<std::size_t>(value);
    return value < 0x80000000ull;
}

// The size in bytes of a scalar type of the format; 0 for none.
std::size_t TypeBytes(const std::string& type) {
    const struct {
        const char* name;
        std::size_t bytes;
    } types[] = {{"char", 1},  {"int8", 1},    {"uchar", 1},  {"uint8", 1},
                 {"short", 2}, {"int16", 2},   {"ushort", 2}, {"uint16", 2},
                 {"int", 4},   {"int32", 4},   {"uint", 4},   {"uint32", 4},
                 {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& t : types)
        if (type == t.name)
            return t.bytes;
    return 0;
}

// A vertex property line's words "property TYPE NAME" into the header; false where the reader
// does not take it.
bool TakeVertexProperty(const std::vector<std::string>& words, Header& header) {
    const std::size_t bytes = TypeBytes(words[1]);
    if (words.size() != 3 || bytes == 0)
        return false;
    const bool isFloat = words[1] == "float" || words[1] == "float32";
    const bool isByte = words[1] == "uchar" || words[1] == "uint8";
    for (int s = 0; s < kSlots; ++s) {
        if (words[2] != kSlotNames[s])
            continue;
        Property& p = header.slots[s];
        if (p.present || !(isFloat || (isByte && s >= Red)))
            return false;
        p.present = true;
        p.isFloat = isFloat;
        p.offset = header.vertexBytes;
        header.vertexBytes += bytes;
        return true;
    }
    return false;
}

// Whether the face property line's words are "property list uchar int|uint vertex_indices"
// (indices of either type are read as unsigned, as the importer reads them).
bool TakeFaceProperty(const std::vector<std::string>& words) {
    if (words.size() != 5 || words[1] != "list" || (words[2] != "uchar" && words[2] != "uint8") ||
        (words[4] != "vertex_indices" && words[4] != "vertex_index"))
        return false;
    return words[3] == "int" || words[3] == "int32" || words[3] == "uint" || words[3] == "uint32";
}

// Whether every group of slots [first, first + n) is present or absent together.
bool Whole(const Header& header, int first, int n) {
    for (int s = first + 1; s < first + n; ++s)
        if (header.slots[s].present != header.slots[first].present)
            return false;
    return true;
}

// The header of bytes, when it is one the reader takes.
bool ParseHeader(const unsigned char* bytes, std::size_t size, Header& header) {
    const char* text = reinterpret_cast<const char*>(bytes);
    const std::size_t limit = std::min<std::size_t>(size, 1 << 16);
    std::size_t at = 0, line = 0;
    int element = 0; // 0: none yet, 1: vertex, 2: face
    bool faceProperty = false;
    while (at < limit) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', limit - at));
        if (!end)
            return false;
        const std::string content(text + at, end);
        at = static_cast<std::size_t>(end - text) + 1;
        if (content.find('\r') != std::string::npos)
            return false;
        const std::vector<std::string> words = Words(content);
        if (line++ == 0) {
            if (content != "ply")
                return false;
            continue;
        }
        if (line == 2) {
            if (words.size() != 3 || words[0] != "format" || words[2] != "1.0" ||
                (words[1] != "binary_little_endian" && words[1] != "binary_big_endian"))
                return false;
            header.bigEndian = words[1] == "binary_big_endian";
            continue;
        }
        if (words.empty())
            return false;
        if (words[0] == "comment" || words[0] == "obj_info")
            continue;
        if (words[0] == "end_header") {
            header.dataStart = at;
            return words.size() == 1 && element == 2 && faceProperty && header.slots[X].present &&
                   Whole(header, X, 3) && Whole(header, NX, 3) && Whole(header, Red, 3) &&
                   (header.slots[Red].present || !header.slots[Alpha].present);
        }
        if (words[0] == "element" && words.size() == 3) {
            if (element == 0 && words[1] == "vertex" && CountOf(words[2], header.vertices))
                element = 1;
            else if (element == 1 && words[1] == "face" && CountOf(words[2], header.faces))
                element = 2;
            else
                return false;
            continue;
        }
        if (words[0] != "property" || words.size() < 3 || element == 0)
            return false;
        if (element == 1 && !TakeVertexProperty(words, header))
            return false;
        if (element == 2 && (faceProperty || !TakeFaceProperty(words)))
            return false;
        faceProperty = faceProperty || element == 2;
    }
    return false;
}

// Reads values of a file's byte order.
class Values {
public:
    explicit Values(bool bigEndian) : _big(bigEndian) {}

    std::uint32_t Uint32(const unsigned char* p) const {
        return _big ? std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
                          std::uint32_t(p[0]) << 24
                    : std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                          std::uint32_t(p[3]) << 24;
    }

    float Float(const unsigned char* p) const {
        const std::uint32_t bits = Uint32(p);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // A colour component as the importer normalises it: bytes divided by 255.
    float Colour(const unsigned char* p, bool isFloat) const {
        return isFloat ? Float(p) : static_cast<float>(*p) / 255.0f;
    }

private:
    bool _big;
};

bool Finite3(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// One vertex of the file at p as the importer's is converted.
void ReadVertex(const Header& header, const Values& values, const unsigned char* p,
                const float fill[4], RefSceneVertex& v) {
    for (int a = 0; a < 3; ++a)
        v.position[a] = values.Float(p + header.slots[X + a].offset);
    v.normal[0] = 0.0f, v.normal[1] = 1.0f, v.normal[2] = 0.0f; // made later when absent
    if (header.slots[NX].present) {
        for (int a = 0; a < 3; ++a)
            v.normal[a] = values.Float(p + header.slots[NX + a].offset);
        if (!Finite3(v.normal))
            v.normal[0] = v.normal[1] = v.normal[2] = 0.0f; // drawn unlit
    }
    std::memcpy(v.color, fill, 4 * sizeof(float));
    if (header.slots[Red].present) {
        float c[3];
        for (int a = 0; a < 3; ++a)
            c[a] = values.Colour(p + header.slots[Red + a].offset, header.slots[Red + a].isFloat);
        if (Finite3(c))
            v.color[0] = c[0], v.color[1] = c[1], v.color[2] = c[2], v.color[3] = 1.0f;
    }
}

} // namespace

ModelRead ReadBinaryPly(const unsigned char* bytes, std::size_t size, const float* color,
                        RefSceneMesh& mesh, bool& withNormals) {
    mesh = RefSceneMesh();
    withNormals = false;
    Header header;
    if (!bytes || !ParseHeader(bytes, size, header) || header.vertices == 0 || header.faces == 0)
        return ModelRead::NotMine;
    const std::size_t faceBytes = 1 + 3 * 4;
    const std::uint64_t needed = std::uint64_t(header.vertices) * header.vertexBytes +
                                 std::uint64_t(header.faces) * faceBytes;
    if (needed > size - header.dataStart)
        return ModelRead::NotMine;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float* fill = color ? color : white;
    const Values values(header.bigEndian);
    try {
        mesh.vertices.resize(header.vertices);
        mesh.indices.resize(header.faces * 3);
    } catch (const std::bad_alloc&) {
        mesh = RefSceneMesh();
        return ModelRead::NoMemory;
    }
    const unsigned char* p = bytes + header.dataStart;
    for (std::size_t v = 0; v < header.vertices; ++v, p += header.vertexBytes)
        ReadVertex(header, values, p, fill, mesh.vertices[v]);
    for (std::size_t f = 0; f < header.faces; ++f, p += faceBytes) {
        if (*p != 3) {
            mesh = RefSceneMesh();
            return ModelRead::NotMine; // points, lines and polygons: the importer's ways
        }
        for (std::size_t k = 0; k < 3; ++k)
            mesh.indices[3 * f + k] = values.Uint32(p + 1 + 4 * k);
    }
    withNormals = header.slots[NX].present;
    return ModelRead::Read;
}

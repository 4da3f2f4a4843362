// A reader of binary STL files (see BinaryStl.h).
#include "BinaryStl.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Decodes binary STL bytes into coloured vertices, one triangle corner at a time. BinaryStl::Open
// checks the size against the triangle count and settles the fill colour; Corner then reads
// straight from the caller's bytes without bounds checks, so it needs a successful Open and a
// corner below Corners(). ReadBinaryStl runs that sequence and stores the corners with consecutive
// indices.
const std::size_t kHeaderBytes = 80, kTriangleBytes = 50;

// Built byte by byte, so neither the host's byte order nor alignment matters: with records of 50
// bytes, many values lie at unaligned addresses.
std::uint32_t Uint32At(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

float FloatAt(const unsigned char* p) {
    const std::uint32_t bits = Uint32At(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The header's colour after "COLOR=" (four bytes, red first), searched as the importer does:
// a mismatch skips the characters compared so far. False when there is none.
bool HeaderColour(const unsigned char* header, float colour[4]) {
    const char key[] = "COLOR=";
    std::size_t at = 0;
    while (at < kHeaderBytes) {
        std::size_t matched = 0;
        // The mismatching character is consumed too: in "CCOLOR=" the second C fails against O and
        // the search resumes after it, so the key is not found. A match begun at byte 79 reads on
        // to byte 88, which exists because Open has already required at least one triangle (134
        // bytes).
        while (matched < 6 && header[at++] == static_cast<unsigned char>(key[matched]))
            ++matched;
        if (matched == 6) {
            const float perByte = 1.0f / 255.0f;
            for (std::size_t c = 0; c < 4; ++c)
                colour[c] = static_cast<float>(header[at + c]) * perByte;
            return true;
        }
    }
    return false;
}

// The colour of a triangle's 15-bit attribute, red in the high bits unless lowRed.
void AttributeColour(std::uint16_t attribute, bool lowRed, float colour[4]) {
    // Five bits span 0 to 31, so 31 becomes 1.0. Attribute 0xFC00 has 31 in its high field: full
    // red, or full blue with lowRed.
    const float perStep = 1.0f / 31.0f;
    const float low = static_cast<float>(attribute & 0x1fu) * perStep;
    const float middle = static_cast<float>((attribute >> 5) & 0x1fu) * perStep;
    const float high = static_cast<float>((attribute >> 10) & 0x1fu) * perStep;
    colour[0] = lowRed ? low : high;
    colour[1] = middle;
    colour[2] = lowRed ? high : low;
    colour[3] = 1.0f;
}

bool Finite3(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

ModelRead BinaryStl::Open(const unsigned char* bytes, std::size_t size, const float* color) {
    *this = BinaryStl();
    if (!bytes || size < kHeaderBytes + 4 || size > 0xffffffffu)
        return ModelRead::NotMine;
    const std::uint32_t count = Uint32At(bytes + kHeaderBytes);
    // The sum is 64-bit so that a huge count cannot wrap into a match; two triangles need exactly
    // 84 + 100 = 184 bytes.
    if (count == 0 || kHeaderBytes + 4 + std::uint64_t(count) * kTriangleBytes != size)
        return ModelRead::NotMine;
    _triangles0 = bytes + kHeaderBytes + 4;
    _triangles = count;
    // Stays light grey without a key, since HeaderColour writes only on a match.
    float headerColour[4] = {0.6f, 0.6f, 0.6f, 0.6f};
    _headerColoured = HeaderColour(bytes, headerColour);
    // Byte 49 is the attribute's high byte, so this is the bit Corner tests as 0x8000.
    for (std::size_t t = 0; t < count && !_vertexColours; ++t)
        _vertexColours = (_triangles0[t * kTriangleBytes + 49] & 0x80u) != 0;
    // Only three floats are copied from the header's colour; alpha keeps the 1 that the reset
    // above gave it.
    if (_vertexColours)
        std::memcpy(_fill, headerColour, 3 * sizeof(float)); // the colour of uncoloured faces
    else if (color)
        std::memcpy(_fill, color, sizeof(_fill));
    else if (_headerColoured)
        std::memcpy(_fill, headerColour, 3 * sizeof(float)); // the material's colour
    return ModelRead::Read;
}

RefSceneVertex BinaryStl::Corner(std::size_t corner) const {
    // Corner 7 is corner 1 of triangle 2: its record starts at 100 and its position at 100 + 12 +
    // 12 = 124.
    const unsigned char* p = _triangles0 + corner / 3 * kTriangleBytes;
    RefSceneVertex v;
    for (std::size_t a = 0; a < 3; ++a) {
        v.position[a] = FloatAt(p + 12 + 12 * (corner % 3) + 4 * a);
        v.normal[a] = FloatAt(p + 4 * a);
    }
    if (!Finite3(v.normal))
        v.normal[0] = v.normal[1] = v.normal[2] =
            0.0f; // drawn unlit rather than in undefined colours
    const std::uint16_t attribute = static_cast<std::uint16_t>(p[48] | p[49] << 8);
    if (attribute & 0x8000u)
        AttributeColour(attribute, _headerColoured, v.color);
    else
        std::memcpy(v.color, _fill, sizeof(_fill));
    return v;
}

std::size_t BinaryStl::FirstNonFinite() const {
    for (std::size_t t = 0; t < _triangles; ++t) {
        const unsigned char* p = _triangles0 + t * kTriangleBytes + 12;
        for (std::size_t k = 0; k < 3; ++k) {
            const float position[3] = {FloatAt(p + 12 * k), FloatAt(p + 12 * k + 4),
                                       FloatAt(p + 12 * k + 8)};
            if (!Finite3(position))
                return 3 * t + k;
        }
    }
    return Corners();
}

ModelRead ReadBinaryStl(const unsigned char* bytes, std::size_t size, const float* color,
                        RefSceneMesh& mesh) {
    mesh = RefSceneMesh();
    BinaryStl file;
    if (file.Open(bytes, size, color) != ModelRead::Read)
        return ModelRead::NotMine;
    try {
        mesh.vertices.resize(file.Corners());
        mesh.indices.resize(file.Corners());
    } catch (const std::bad_alloc&) {
        mesh = RefSceneMesh();
        return ModelRead::NoMemory;
    }
    for (std::size_t c = 0; c < file.Corners(); ++c) {
        mesh.vertices[c] = file.Corner(c);
        // Fits 32 bits: a file below 4 GiB holds fewer than 258 million corners.
        mesh.indices[c] = static_cast<unsigned int>(c);
    }
    return ModelRead::Read;
}

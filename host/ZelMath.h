// The host's single-precision mathematics types.
#ifndef ZELMATH_H
#define ZELMATH_H

#include <cmath>

// Single-precision 3D vectors, directions and points, plus a bare 2D point. Subtracting two points
// gives a vector, and a point plus a vector gives a point. Directions inherit the vector
// operators, whose results are plain vectors of any length until converted back to a direction.
class ZelMathVectorf {
public:
    float x, y, z;
    ZelMathVectorf() : x(0.0f), y(0.0f), z(0.0f) {}
    ZelMathVectorf(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    ZelMathVectorf operator+(const ZelMathVectorf& v) const { return {x + v.x, y + v.y, z + v.z}; }
    ZelMathVectorf operator-(const ZelMathVectorf& v) const { return {x - v.x, y - v.y, z - v.z}; }
    ZelMathVectorf operator*(float s) const { return {x * s, y * s, z * s}; }
    ZelMathVectorf operator-() const { return {-x, -y, -z}; }
    // Dot product.
    float operator*(const ZelMathVectorf& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed cross product: (1,0,0) ^ (0,1,0) gives (0,0,1). ^ binds looser than +, * and
    // ==, so larger expressions need parentheses.
    ZelMathVectorf operator^(const ZelMathVectorf& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    float Norm() const { return std::sqrt(x * x + y * y + z * z); }
};

// A normalised vector; the zero vector stays zero.
class ZelMathDirectionf : public ZelMathVectorf {
public:
    ZelMathDirectionf() : ZelMathVectorf(0.0f, 0.0f, 1.0f) {}
    ZelMathDirectionf(float ax, float ay, float az)
        : ZelMathDirectionf(ZelMathVectorf(ax, ay, az)) {}
    // Not explicit, so a vector converts silently where a direction is expected: (3,0,4) has norm
    // 5 and becomes (0.6,0,0.8).
    ZelMathDirectionf(const ZelMathVectorf& v) : ZelMathVectorf(v) {
        float n = Norm();
        // Without this test a zero vector would divide 0 by 0 and become NaN.
        if (n > 0.0f) {
            x /= n;
            y /= n;
            z /= n;
        }
    }
};

class ZelMathPointf {
public:
    float x, y, z;
    ZelMathPointf() : x(0.0f), y(0.0f), z(0.0f) {}
    ZelMathPointf(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    ZelMathVectorf operator-(const ZelMathPointf& p) const { return {x - p.x, y - p.y, z - p.z}; }
    ZelMathPointf operator+(const ZelMathVectorf& v) const { return {x + v.x, y + v.y, z + v.z}; }
    ZelMathPointf operator-(const ZelMathVectorf& v) const { return {x - v.x, y - v.y, z - v.z}; }
    // Exact comparison, no tolerance: points that differ only by rounding are unequal.
    bool operator==(const ZelMathPointf& p) const { return x == p.x && y == p.y && z == p.z; }
};

class ZelMathPoint2Df {
public:
    float x, y;
    ZelMathPoint2Df() : x(0.0f), y(0.0f) {}
    ZelMathPoint2Df(float ax, float ay) : x(ax), y(ay) {}
    bool operator==(const ZelMathPoint2Df& p) const { return x == p.x && y == p.y; }
};

#endif

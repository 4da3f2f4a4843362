// Placing a user's model where the reference viewers' cameras look.
#include "ModelFit.h"

#include <cmath>

namespace ZelCapture {

bool ModelFitTransform(const float minimum[3], const float maximum[3], float transform[16]) {
    double squared = 0.0;
    for (int i = 0; i < 3; ++i) {
        double extent = static_cast<double>(maximum[i]) - minimum[i];
        // The negated comparison also refuses NaN, which a plain extent < 0 would let through.
        if (!(extent >= 0.0) || !std::isfinite(extent))
            return false;
        squared += extent * extent;
    }
    double radius = 0.5 * std::sqrt(squared);
    // Only the diagonal must be positive, so a flat model passes. Bounds (0,0,0) to (6,8,0) give
    // radius 5, scale 1 and translation (-3, -3.2, 0) in elements 12 to 14.
    if (!(radius > 0.0) || !std::isfinite(radius))
        return false;
    const double target[3] = {0.0, 0.8, 0.0};
    const double scale = 5.0 / radius;
    for (int i = 0; i < 16; ++i)
        transform[i] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        transform[i * 4 + i] = static_cast<float>(scale);
        double centre = 0.5 * (static_cast<double>(minimum[i]) + maximum[i]);
        transform[12 + i] = static_cast<float>(target[i] - scale * centre);
    }
    transform[15] = 1.0f;
    return true;
}

} // namespace ZelCapture

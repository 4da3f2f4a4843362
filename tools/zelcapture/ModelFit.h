// Placing a user's model in the reference viewers' view, whatever its units.
#ifndef ZELCAPTURE_MODELFIT_H
#define ZELCAPTURE_MODELFIT_H

namespace ZelCapture {

// The column-major transform that puts a model with these bounds where the reference viewers'
// cameras look: its centre at (0, 0.8, 0) and its bounding sphere at a radius of 5 units.
// False for empty or degenerate bounds (every point the same).
bool ModelFitTransform(const float minimum[3], const float maximum[3], float transform[16]);

} // namespace ZelCapture

#endif

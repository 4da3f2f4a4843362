// Camera framing of the reference renderer, in double precision: the one model that both the
// viewpoints' pixel mapping and the OpenGL drawing use, so that what a pixel is said to show is
// what is drawn there.
//
// 3D: the image plane lies at unit distance from the origin O along the projection direction d,
// with right = normalise(d x up) and up' = right x d. A drawing area Ah pixels tall spans
// 2 t0 / zoom plane units vertically (square pixels). The perspective sight offset
// c = s / (s . d) - d moves the frame off axis without turning the image plane; parallel
// viewpoints have no offset (their framing moves the origin instead).
//
// 2D: model units map to the plane directly; the area shows V model units vertically.
#ifndef RENDERERCAMERA_H
#define RENDERERCAMERA_H

namespace RefRender {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 Add(const Vec3& a, const Vec3& b);
Vec3 Sub(const Vec3& a, const Vec3& b);
Vec3 Scale(const Vec3& a, double s);
double Dot(const Vec3& a, const Vec3& b);
Vec3 Cross(const Vec3& a, const Vec3& b);
double Length(const Vec3& a);
// a / |a|, or the zero vector when a is zero.
Vec3 Normalise(const Vec3& a);

struct CameraInput {
    Vec3 origin;
    Vec3 sight;
    Vec3 projection;
    Vec3 up;
    double baseHalfHeight = 1.0;
    double zoom = 1.0;
    bool perspective = true;
};

struct CameraFrame {
    Vec3 eye;                  // O
    Vec3 dir;                  // d, unit
    Vec3 right;                // r, unit
    Vec3 up;                   // up', unit
    double cx = 0.0, cy = 0.0; // plane offset of the sight
    double halfHeight = 1.0;   // t0 / zoom: half the area's height in plane units
    bool perspective = true;
};

// The frame of a 3D viewpoint. Degenerate inputs are mended: a zero projection direction
// looks down -z, an up vector parallel to d is replaced by another axis, a sight at or beyond
// a right angle to d gives no offset, a zero or negative zoom or base half-height counts as 1.
CameraFrame MakeCameraFrame(const CameraInput& input);

// Plane bounds of a drawing area aw x ah pixels (any pixel unit): at unit distance for
// perspective, in model units for parallel and 2D.
struct PlaneWindow {
    double left = -1.0, right = 1.0, bottom = -1.0, top = 1.0;
};
PlaneWindow AreaWindow(const CameraFrame& frame, double aw, double ah);

// The part of window that a sub-rectangle of its area covers: the area is (ax, ay, aw, ah)
// and the sub-rectangle (sx, sy, sw, sh), both with y upward, in the same pixel unit.
PlaneWindow SubWindow(const PlaneWindow& window, double ax, double ay, double aw, double ah,
                      double sx, double sy, double sw, double sh);

// Plane point of pixel (px, py) (origin top-left, y down) of an area aw x ah whose top-left
// corner is at (ax, ay) in the same coordinates.
void PixelToPlane(const PlaneWindow& window, double ax, double ay, double aw, double ah, double px,
                  double py, double& xi, double& eta);

// Column-major 4 x 4 matrices.
struct Mat4 {
    double m[16];
};
Mat4 Identity();
Mat4 Multiply(const Mat4& a, const Mat4& b);
// World to eye: eye at frame.eye, looking along dir with up'.
Mat4 ViewMatrix(const CameraFrame& frame);
// Off-axis frustum (perspective) or box (parallel) over window, depths near to far along d.
Mat4 ProjectionMatrix(const PlaneWindow& window, bool perspective, double nearDepth,
                      double farDepth);

// 2D viewpoint frame: the model point at the area's centre and the visible height.
struct Frame2D {
    double centreX = 0.0, centreY = 0.0;
    double visibleHeight = 1.0;
};
// Window of a 2D area aw x ah: visibleHeight high, square pixels, around the centre.
PlaneWindow AreaWindow2D(const Frame2D& frame, double aw, double ah);

} // namespace RefRender

#endif

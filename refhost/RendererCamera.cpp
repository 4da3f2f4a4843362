// Camera framing of the reference renderer (see RendererCamera.h).
#include "RendererCamera.h"

#include <cmath>

namespace RefRender {

Vec3 Add(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Scale(const Vec3& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const Vec3& a) {
    return std::sqrt(Dot(a, a));
}
// A zero vector comes back as zero instead of dividing by zero; MakeCameraFrame tests for that to
// fall back to a default direction.
Vec3 Normalise(const Vec3& a) {
    double n = Length(a);
    return n > 0.0 ? Scale(a, 1.0 / n) : Vec3{};
}

namespace {

// Rejects zero, negative values, infinities and NaN, all of which would spoil the division that
// gives the half height.
bool IsUsable(double v) {
    return std::isfinite(v) && v > 0.0;
}

// Right vector for d and up; another axis stands in when up is (nearly) parallel to d.
Vec3 RightFor(const Vec3& d, const Vec3& up) {
    Vec3 r = Cross(d, up);
    // With d of unit length, the cross product's length is that of up times the sine of the angle
    // between them. Comparing it with up's own length makes the test independent of how long up
    // is.
    if (Length(r) > 1e-9 * Length(up) && Length(up) > 0.0)
        return Normalise(r);
    // No direction is parallel to all three axes, so one of them works for a unit d. Looking along
    // -z with up along z, the y axis is taken and the right vector becomes (1, 0, 0).
    const Vec3 axes[3] = {{0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}};
    for (const Vec3& axis : axes) {
        r = Cross(d, axis);
        if (Length(r) > 1e-6)
            return Normalise(r);
    }
    return {1.0, 0.0, 0.0};
}

} // namespace

CameraFrame MakeCameraFrame(const CameraInput& input) {
    CameraFrame frame;
    frame.perspective = input.perspective;
    frame.eye = input.origin;
    frame.dir = Normalise(input.projection);
    if (Length(frame.dir) == 0.0)
        frame.dir = {0.0, 0.0, -1.0};
    frame.right = RightFor(frame.dir, input.up);
    // The given up need not be perpendicular to the view direction. This one is, and has unit
    // length, so the three vectors form an orthonormal frame as ViewMatrix needs.
    frame.up = Cross(frame.right, frame.dir);
    double t0 = IsUsable(input.baseHalfHeight) ? input.baseHalfHeight : 1.0;
    double zoom = IsUsable(input.zoom) ? input.zoom : 1.0;
    // Zoom 2 halves the visible height. In perspective the height is measured on the plane at
    // distance 1 from the eye.
    frame.halfHeight = t0 / zoom;
    if (input.perspective) {
        Vec3 s = Normalise(input.sight);
        double sd = Dot(s, frame.dir);
        if (sd > 1e-9) {
            // Finds where the sight line meets the plane at distance 1, relative to the view
            // direction. With direction (0, 0, -1) and sight along (0.1, 0, -1), the window centre
            // moves 0.1 along the x axis. A sight at right angles or backwards never meets the
            // plane, so the centre keeps its default.
            Vec3 c = Sub(Scale(s, 1.0 / sd), frame.dir);
            frame.cx = Dot(c, frame.right);
            frame.cy = Dot(c, frame.up);
        }
    }
    return frame;
}

PlaneWindow AreaWindow(const CameraFrame& frame, double aw, double ah) {
    PlaneWindow window;
    // Plane units per pixel come from the height and serve both axes, so a wider area shows more
    // at the sides without distortion. Half height 0.5 on 200 x 100 pixels gives 0.01 per pixel
    // and a half width of 1.
    double k = ah > 0.0 ? 2.0 * frame.halfHeight / ah : 0.0;
    window.left = frame.cx - k * aw * 0.5;
    window.right = frame.cx + k * aw * 0.5;
    window.bottom = frame.cy - frame.halfHeight;
    window.top = frame.cy + frame.halfHeight;
    return window;
}

PlaneWindow SubWindow(const PlaneWindow& window, double ax, double ay, double aw, double ah,
                      double sx, double sy, double sw, double sh) {
    PlaneWindow sub = window;
    if (aw <= 0.0 || ah <= 0.0)
        return sub;
    // Maps pixel edges linearly to the window. With -1 to 1 over 100 pixels, the 50 pixels from 50
    // on get 0 to 1. The result is not clamped, so a rectangle reaching past the area gets a
    // window reaching past the original.
    double kx = (window.right - window.left) / aw;
    double ky = (window.top - window.bottom) / ah;
    sub.left = window.left + (sx - ax) * kx;
    sub.right = window.left + (sx + sw - ax) * kx;
    sub.bottom = window.bottom + (sy - ay) * ky;
    sub.top = window.bottom + (sy + sh - ay) * ky;
    return sub;
}

void PixelToPlane(const PlaneWindow& window, double ax, double ay, double aw, double ah, double px,
                  double py, double& xi, double& eta) {
    double cx = (window.left + window.right) * 0.5;
    double cy = (window.bottom + window.top) * 0.5;
    double k = ah > 0.0 ? (window.top - window.bottom) / ah : 0.0;
    xi = cx + (px - (ax + aw * 0.5)) * k;
    // Here py grows downward while eta grows upward, hence the minus sign. In a window of -1 to 1
    // over 100 x 100 pixels at the origin, pixel (75, 25) gives (0.5, 0.5).
    eta = cy - (py - (ay + ah * 0.5)) * k;
}

Mat4 Identity() {
    Mat4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
}

// Element (row, col) is stored at m[col * 4 + row]. The product applies b first and then a, so the
// view goes on the left of a mesh transform.
Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int i = 0; i < 4; ++i)
                sum += a.m[i * 4 + row] * b.m[col * 4 + i];
            r.m[col * 4 + row] = sum;
        }
    return r;
}

// The rows are right, up and minus the view direction, as the camera looks along -z in OpenGL.
// With the eye at (0, 0, 5) looking along (0, 0, -1), the world origin lands at z = -5.
Mat4 ViewMatrix(const CameraFrame& frame) {
    Mat4 v = Identity();
    const Vec3& r = frame.right;
    const Vec3& u = frame.up;
    const Vec3& d = frame.dir;
    v.m[0] = r.x, v.m[4] = r.y, v.m[8] = r.z;
    v.m[1] = u.x, v.m[5] = u.y, v.m[9] = u.z;
    v.m[2] = -d.x, v.m[6] = -d.y, v.m[10] = -d.z;
    v.m[12] = -Dot(r, frame.eye);
    v.m[13] = -Dot(u, frame.eye);
    v.m[14] = Dot(d, frame.eye);
    return v;
}

Mat4 ProjectionMatrix(const PlaneWindow& w, bool perspective, double n, double f) {
    Mat4 p{};
    double rl = w.right - w.left, tb = w.top - w.bottom, fn = f - n;
    // An empty window or depth range would divide by zero; the identity is returned instead.
    if (rl == 0.0 || tb == 0.0 || fn == 0.0)
        return Identity();
    if (perspective) {
        // Window bounds scaled by n are the near-plane bounds.
        p.m[0] = 2.0 / rl;
        p.m[5] = 2.0 / tb;
        p.m[8] = (w.right + w.left) / rl;
        p.m[9] = (w.top + w.bottom) / tb;
        p.m[10] = -(f + n) / fn;
        // Makes w the distance in front of the eye. For n = 1 and f = 3, m[10] is -2 and m[14] is
        // -3, so a point at depth 1 gets -1 after the division by w, and one at depth 3 gets 1.
        p.m[11] = -1.0;
        p.m[14] = -2.0 * f * n / fn;
    } else {
        // Here the window is used directly in plane units, w stays 1 and size does not change with
        // depth.
        p.m[0] = 2.0 / rl;
        p.m[5] = 2.0 / tb;
        p.m[10] = -2.0 / fn;
        p.m[12] = -(w.right + w.left) / rl;
        p.m[13] = -(w.top + w.bottom) / tb;
        p.m[14] = -(f + n) / fn;
        p.m[15] = 1.0;
    }
    return p;
}

PlaneWindow AreaWindow2D(const Frame2D& frame, double aw, double ah) {
    PlaneWindow window;
    double v = frame.visibleHeight;
    // The width follows from the visible height and the area's shape: height 100 on 200 x 100
    // pixels gives a half width of 100.
    double halfWidth = ah > 0.0 ? v * aw / ah * 0.5 : 0.0;
    window.left = frame.centreX - halfWidth;
    window.right = frame.centreX + halfWidth;
    window.bottom = frame.centreY - v * 0.5;
    window.top = frame.centreY + v * 0.5;
    return window;
}

} // namespace RefRender

// A viewer test double that only reports a graphic size: no support and no 3D viewpoint, so
// there is nothing to draw or read back. The capture object and the grabber store it and read
// its size. Made on the stack, or with new and then released like any host viewer.
#ifndef SIZEDVIEWER_H
#define SIZEDVIEWER_H

#include "host/ZelViewer.h"

class SizedViewer : public ZelViewer {
public:
    SizedViewer(float width, float height) : _width(width), _height(height) {}

    void GetGraphicSize(float* width, float* height) const override {
        *width = _width;
        *height = _height;
    }
    ZelSupport* GetSupport() const override { return nullptr; }
    Zel3DViewpoint* GetMain3DViewpoint() const override { return nullptr; }

private:
    float _width;
    float _height;
};

#endif

// A viewer: a graphic area of viewpoints, each in its own pixel rectangle, and an on-screen
// support. The first 3D viewpoint is the main one. A viewer offers the multi-viewpoint interface
// ZelI3DMultiViewpointViewer through QueryInterface.
#ifndef ZELVIEWER_H
#define ZELVIEWER_H

#include "ZelBaseUnknown.h"

class ZelSupport;
class Zel3DViewpoint;

class ZelViewer : public ZelBaseUnknown {
public:
    ZelViewer();

    static const char* ClassName();
    int IsAKindOf(const char* className) const override;

    static ZelViewer* GetCurrentViewer();
    // Host side: the viewer that becomes current (null: none). Borrowed.
    static void SetCurrentViewer(ZelViewer* viewer);

    virtual void GetGraphicSize(float* width, float* height) const = 0;
    virtual ZelSupport* GetSupport() const = 0;
    virtual Zel3DViewpoint* GetMain3DViewpoint() const = 0;

protected:
    ~ZelViewer() override;
};

#endif

// A rendering support: draws the scenes of its viewpoints into an image or onto the screen.
//
// A viewer's own support keeps its last drawing at the graphic size; that is what the screen
// shows and what ReadPixelImage reads back. A support made by createSupport shares the parent's
// viewpoint objects (a copy of the list taken at creation) and the parent's reference graphic
// size, and draws into its image at the image's size: each viewpoint in its rectangle scaled by
// (image width / graphic width, image height / graphic height).
#ifndef ZELSUPPORT_H
#define ZELSUPPORT_H

#include "ZelBaseUnknown.h"
#include "ZelRawCollPV.h"

class ZelPixelImage;
class ZelViewpoint;
class ZelViewer;

class ZelSupport : public ZelBaseUnknown {
public:
    // A bare support of width x height pixels, bound to no viewer and no image.
    ZelSupport(float width, float height);

    static const char* ClassName();
    int IsAKindOf(const char* className) const override;

    // Renders the viewpoints' scenes into the bound image (or the on-screen drawing); the pixels
    // are there when it returns. Returns 1 on success.
    virtual int Draw();
    virtual void SetBackgroundColor(float red, float green, float blue);
    virtual void GetBackgroundColor(float* red, float* green, float* blue) const;
    // 1: text labels get an opaque box behind them; 0: they do not.
    virtual void SetBlankingPolygonMode(int mode);
    virtual int GetBlankingPolygonMode() const;
    // A new image of what the support shows in the rectangle (x, y from the bottom-left), or null.
    virtual ZelPixelImage* ReadPixelImage(int x, int y, int width, int height, int, int);
    virtual int DetachViewpoint(ZelViewpoint* viewpoint);
    virtual int AttachViewpoint(ZelViewpoint* viewpoint, int redraw);

    // The size drawings are scaled from: the root viewer's graphic size, or _width x _height.
    void GetReferenceSize(float* width, float* height) const;
    ZelViewer* GetViewer() const;
    ZelPixelImage* GetImage() const;
    ZelSupport* GetParent() const;

    float _width;
    float _height;
    float _drawingScale;     // scales line widths, point sizes and text
    float _mappingParameter; // passed on to ComputeModelFromPixel
    ZelRawCollPV _viewpoints;
    int _clearedOnCapture; // 0 leaves out interactive overlays

protected:
    ~ZelSupport() override;

private:
    friend class ZelSupportAccess; // the host's renderer
    friend ZelSupport* createSupport(ZelSupport*, ZelPixelImage*, void*, int);

    float _background[3];
    int _blankingMode;
    ZelViewer* _viewer;
    ZelSupport* _parent;
    ZelPixelImage* _image;
    void* _renderState;
};

// A new off-screen support drawing the parent's viewpoints into image at its size; it holds its
// own reference to the image. flag 0 forces the generic renderer path. Null on failure, also when
// the image is larger than the largest off-screen drawing.
ZelSupport* createSupport(ZelSupport* parent, ZelPixelImage* image, void* options, int flag);

// The largest off-screen drawing in pixels; 0 in either value means no limit.
void GetMaxPBufferSize(int& width, int& height);

#endif

// The multi-viewpoint interface of a viewer: the viewpoints shown side by side in its graphic
// area. GetViewpointList gives a list of ZelViewpointListEntry pointers owned by the viewer.
#ifndef ZELI3DMULTIVIEWPOINTVIEWER_H
#define ZELI3DMULTIVIEWPOINTVIEWER_H

#include "ZelBaseUnknown.h"
#include "ZelRawCollPV.h"

class ZelViewpoint;

struct ZelViewpointListEntry {
    ZelViewpoint* _viewpoint; // may be null
};

extern const ZelIID IID_ZelI3DMultiViewpointViewer;

class ZelI3DMultiViewpointViewer : public ZelBaseUnknown {
public:
    virtual ZelRawCollPV GetViewpointList() = 0;

protected:
    ~ZelI3DMultiViewpointViewer() override;
};

// The host's list of viewpoint entries of the viewer being duplicated, used when a viewer gives
// an empty list.
extern ZelRawCollPV vpListViewerDup;

#endif

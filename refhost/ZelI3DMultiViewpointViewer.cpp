// The multi-viewpoint interface's identifier, destructor and the host's list of the viewer
// being duplicated.
#include "host/ZelI3DMultiViewpointViewer.h"

const ZelIID IID_ZelI3DMultiViewpointViewer = {
    0x5a3d7c21, 0x4e1b, 0x4f0a, {0x9c, 0x62, 0x1d, 0x84, 0x3b, 0xe7, 0x05, 0xa9}};

ZelRawCollPV vpListViewerDup;

ZelI3DMultiViewpointViewer::~ZelI3DMultiViewpointViewer() = default;

// Sets a capture's background colour and text blanking to those of a viewer's support, so that
// its picture is the one RefDrawDirect gives for that viewer. The viewer must have a support.
#ifndef MATCHSUPPORT_H
#define MATCHSUPPORT_H

#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelSupport.h"
#include "host/ZelViewer.h"

inline void MatchSupport(ZelMMediaCaptureViewer& capture, ZelViewer* viewer) {
    float color[3];
    viewer->GetSupport()->GetBackgroundColor(&color[0], &color[1], &color[2]);
    capture.SetBackgroundColor(color[0], color[1], color[2]);
    capture.SetTextBlankingMode(viewer->GetSupport()->GetBlankingPolygonMode());
}

#endif

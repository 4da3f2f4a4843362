// Test access to the off-screen grab of ZelMMediaCaptureViewer (its private GrabbingViewer) and
// to the fields that steer it or that it leaves behind.
//
// The class is the capture object's declared friend; each test program that includes this
// header is an executable of its own, so the definition does not clash with other programs'.
#ifndef GRABBINGVIEWERACCESS_H
#define GRABBINGVIEWERACCESS_H

#include "capture/ZelMMediaCaptureViewer.h"

class ZelMMediaCaptureViewerTest {
public:
    static ZelPixelImage* Grab(ZelMMediaCaptureViewer& capture, int width, int height) {
        return capture.GrabbingViewer(width, height);
    }
    static int MultiThreadMode(const ZelMMediaCaptureViewer& capture) {
        return capture._multiThreadMode;
    }
    static int TileColumns(const ZelMMediaCaptureViewer& capture) { return capture._tileColumns; }
    static int TileRows(const ZelMMediaCaptureViewer& capture) { return capture._tileRows; }
    static float XPixelSize(const ZelMMediaCaptureViewer& capture) { return capture._xPixelSize; }
    static float YPixelSize(const ZelMMediaCaptureViewer& capture) { return capture._yPixelSize; }
    static void SetPixelSize(ZelMMediaCaptureViewer& capture, float x, float y) {
        capture._xPixelSize = x;
        capture._yPixelSize = y;
    }
    static void SetOrigin(ZelMMediaCaptureViewer& capture, float x, float y) {
        capture._originX = x;
        capture._originY = y;
    }
    static void SetTileFactors(ZelMMediaCaptureViewer& capture, float x, float y) {
        capture._tileFactorX = x;
        capture._tileFactorY = y;
    }
    static void SetViewpointIndex(ZelMMediaCaptureViewer& capture, int index) {
        capture._viewpointIndex = index;
    }
    static ZelPixelImage** ImageList(const ZelMMediaCaptureViewer& capture) {
        return capture._imageList;
    }
};

#endif

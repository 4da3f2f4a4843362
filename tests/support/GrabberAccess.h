// Test access to the fields of ZelMMediaXGrab that a grab leaves behind: the stored image and
// the grabber's own copy of the video coordinates.
//
// The class is the grabber's declared friend; each test program that includes this header is
// an executable of its own, so the definition does not clash with other programs'.
#ifndef GRABBERACCESS_H
#define GRABBERACCESS_H

#include "grab/ZelMMediaXGrab.h"

class ZelMMediaXGrabTest {
public:
    static ZelPixelImage* StoredImage(const ZelMMediaXGrab& grabber) { return grabber._pixelImage; }
    static const int* VideoCoordinates(const ZelMMediaXGrab& grabber) {
        return grabber._videoCoordinates;
    }
};

#endif

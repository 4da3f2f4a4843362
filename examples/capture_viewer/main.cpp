// A host application's use of the installed library: a viewer captured tile by tile at five
// times its size, written as a BMP picture. The viewer is a reference viewer of the demo scene.
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "refhost/RefViewer.h"

// The picture of viewer at 2000 x 1500 in path; false when nothing could be captured or written.
static bool CapturePicture(RefViewer* viewer, const char* path) {
    ZelMMediaCaptureViewer capture(viewer); // an off-screen copy of the viewer's support draws
    capture.SetMultiThreadMode(1);          // copy tiles on worker threads
    ZelPixelImage* picture = capture.GrabTiledViewer(2000, 1500);
    if (!picture)
        return false;
    bool written = WriteBMPPixelImage(picture, path, 0) == 1;
    picture->Release(); // the returned image carries one reference
    return written;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "picture.bmp";
    RefViewer* viewer = RefViewer::Create(RefLayout::Single, 400, 300); // the demo scene
    if (!viewer)
        return 1;
    bool done = CapturePicture(viewer, path);
    viewer->Release();
    return done ? 0 : 1;
}

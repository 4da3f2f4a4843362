// Test access to the capture object ZelMMediaCaptureViewer: its off-screen grab (the private
// GrabbingViewer), the fields that steer it or that it leaves behind, and a copy of all its
// fields to compare.
//
// The class is the capture object's declared friend, defined here once for every test program.
#ifndef GRABBINGVIEWERACCESS_H
#define GRABBINGVIEWERACCESS_H

#include "capture/ZelMMediaCaptureViewer.h"

#include <cstring>
#include <string>

// Gives tests a way past the private access of a capture object through static functions, so no
// instance is needed and the state stays in the capture passed in. A test typically puts steering
// values in place with the setters, runs the grab, and then looks at single fields through the
// getters. To check a call's side effects as a whole, it takes one Read before and one after and
// compares the two Fields values with ==. The setters write straight into the members, so nothing
// here checks or adjusts the values given.
class ZelMMediaCaptureViewerTest {
public:
    // A detached copy of the capture's state. The pointers in it are copied as addresses, so two
    // equal copies mean the same viewer, support and image list, not that the objects behind them
    // are unchanged.
    struct Fields {
        ZelViewer* viewer;
        int firstViewport[4];
        int viewport[4];
        int firstViewportPending;
        int progressIndicator;
        int multiThreadMode;
        int imageFormat;
        int textBlankingMode;
        int captureMode;
        float backgroundColor[3];
        ZelMMediaProgressCallback progressCallback;
        int imageListMode;
        ZelMMediaPixelCallback callbackPixel;
        ZelPixelImage** imageList;
        int tileColumns, tileRows, imageWidth, imageHeight;
        float originX, originY, xPixelSize, yPixelSize, tileFactorX, tileFactorY;
        int viewpointIndex;
        ZelSupport* support;
        int tileFileFailures;
        int tileFileFailure[4];
        ZelMMediaTileSink tileSink;
        void* tileSinkContext;
        int tileFilesMode;
        // Kept beside the text so that a directory that is not set and one set to an empty text
        // compare as different.
        bool tileDirectorySet;
        std::string tileFileDirectory;

        bool operator==(const Fields& o) const {
            // The colour is compared byte by byte, so 0.0 and -0.0 count as different there, while
            // the origin, pixel size and tile factors use the float ==, which treats them as
            // equal. A field added to the struct must be added here too, or its changes go
            // unnoticed.
            return viewer == o.viewer && Same(firstViewport, o.firstViewport) &&
                   Same(viewport, o.viewport) && firstViewportPending == o.firstViewportPending &&
                   progressIndicator == o.progressIndicator &&
                   multiThreadMode == o.multiThreadMode && imageFormat == o.imageFormat &&
                   textBlankingMode == o.textBlankingMode && captureMode == o.captureMode &&
                   std::memcmp(backgroundColor, o.backgroundColor, sizeof(backgroundColor)) == 0 &&
                   progressCallback == o.progressCallback && imageListMode == o.imageListMode &&
                   callbackPixel == o.callbackPixel && imageList == o.imageList &&
                   tileColumns == o.tileColumns && tileRows == o.tileRows &&
                   imageWidth == o.imageWidth && imageHeight == o.imageHeight &&
                   originX == o.originX && originY == o.originY && xPixelSize == o.xPixelSize &&
                   yPixelSize == o.yPixelSize && tileFactorX == o.tileFactorX &&
                   tileFactorY == o.tileFactorY && viewpointIndex == o.viewpointIndex &&
                   support == o.support && tileFileFailures == o.tileFileFailures &&
                   Same(tileFileFailure, o.tileFileFailure) && tileSink == o.tileSink &&
                   tileSinkContext == o.tileSinkContext && tileFilesMode == o.tileFilesMode &&
                   tileDirectorySet == o.tileDirectorySet &&
                   tileFileDirectory == o.tileFileDirectory;
        }
        // An array parameter is really a pointer, so sizeof(a) would give the pointer's size; the
        // length is therefore spelled out as four ints, and both arguments must have at least that
        // many.
        static bool Same(const int a[4], const int b[4]) {
            return std::memcmp(a, b, 4 * sizeof(int)) == 0;
        }
    };

    static Fields Read(const ZelMMediaCaptureViewer& o) {
        // The plain members start out indeterminate, so each one has to be assigned below before
        // the copy is compared.
        Fields f;
        f.viewer = o._viewer;
        // Arrays cannot be assigned, hence memcpy. The size comes from the destination, so the
        // capture's array must be at least as large as the one in Fields.
        std::memcpy(f.firstViewport, o._firstViewport, sizeof(f.firstViewport));
        std::memcpy(f.viewport, o._viewport, sizeof(f.viewport));
        f.firstViewportPending = o._firstViewportPending;
        f.progressIndicator = o._progressIndicator;
        f.multiThreadMode = o._multiThreadMode;
        f.imageFormat = o._imageFormat;
        f.textBlankingMode = o._textBlankingMode;
        f.captureMode = o._captureMode;
        std::memcpy(f.backgroundColor, o._backgroundColor, sizeof(f.backgroundColor));
        f.progressCallback = o._progressCallback;
        f.imageListMode = o._imageListMode;
        f.callbackPixel = o._callbackPixel;
        f.imageList = o._imageList;
        f.tileColumns = o._tileColumns;
        f.tileRows = o._tileRows;
        f.imageWidth = o._imageWidth;
        f.imageHeight = o._imageHeight;
        f.originX = o._originX;
        f.originY = o._originY;
        f.xPixelSize = o._xPixelSize;
        f.yPixelSize = o._yPixelSize;
        f.tileFactorX = o._tileFactorX;
        f.tileFactorY = o._tileFactorY;
        f.viewpointIndex = o._viewpointIndex;
        f.support = o._support;
        f.tileFileFailures = o._tileFileFailures;
        std::memcpy(f.tileFileFailure, o._tileFileFailure, sizeof(f.tileFileFailure));
        f.tileSink = o._tileSink;
        f.tileSinkContext = o._tileSinkContext;
        f.tileFilesMode = o._tileFilesMode;
        f.tileDirectorySet = !o._tileFileDirectory.IsNull();
        // The std::string holds its own characters, so an earlier copy keeps its text when the
        // capture's directory changes later.
        f.tileFileDirectory = o._tileFileDirectory.CastToCharPtr();
        return f;
    }

    // The state an image-list capture leaves behind.
    static void SetLastCapture(ZelMMediaCaptureViewer& o, ZelPixelImage** list, int columns,
                               int rows, int width, int height) {
        // Just the pointer is stored: the list is not copied, and the one it replaces is not
        // released here. The counts and sizes are taken as given, without a check against the
        // list.
        o._imageList = list;
        o._tileColumns = columns;
        o._tileRows = rows;
        o._imageWidth = width;
        o._imageHeight = height;
    }
    // Takes the capture by non-const reference because the grab may change its fields; the image
    // pointer is passed on as it comes.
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
    // Hands out the capture's own pointer, not a copy of the list, so writing through it changes
    // the entries the capture sees.
    static ZelPixelImage** ImageList(const ZelMMediaCaptureViewer& capture) {
        return capture._imageList;
    }
};

#endif

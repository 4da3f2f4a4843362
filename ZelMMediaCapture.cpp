// Module marker: the host checks for this function to recognise the module.
#include "ZelMMediaCaptureExport.h"

extern "C" ZEL_MMEDIA_EXPORT int KELBRANT_ORU2_INTERNAL_ZelMMediaCapture() {
    return 1;
}

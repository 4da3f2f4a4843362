// Export marker of the ZelMMediaCapture module.
//
// Symbols of the module are hidden by default; only declarations marked with ZEL_MMEDIA_EXPORT
// (the exported classes, enums, the display-resolution struct and the marker function) are
// visible to the host. ZelMMediaCapture.map is the matching export list for the linker.
#ifndef ZELMMEDIACAPTUREEXPORT_H
#define ZELMMEDIACAPTUREEXPORT_H

#if defined(_WIN32)
#if defined(ZELMMEDIACAPTURE_BUILD)
#define ZEL_MMEDIA_EXPORT __declspec(dllexport)
#else
#define ZEL_MMEDIA_EXPORT __declspec(dllimport)
#endif
#else
#define ZEL_MMEDIA_EXPORT __attribute__((visibility("default")))
#endif

#endif

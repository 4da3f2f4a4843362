// The checks made before anything is drawn: the renderer's limits, the memory and the tiles a
// capture needs, the disk room of the picture assembled on disk.
//
// Each check returns false with a one-line message (and, where the failure has one, its exit
// code) instead of drawing what cannot be written.
#ifndef ZELCAPTURE_PREFLIGHTCHECKS_H
#define ZELCAPTURE_PREFLIGHTCHECKS_H

#include "Options.h"

#include <cstdint>
#include <string>

class ZelMMediaCaptureViewer;
struct ZelMMediaCapturePlan;

namespace ZelCapture {

class DeepZoomWriter;
class StreamedCapture;

// The name of a pixel format in messages and statistics.
const char* FormatName(PixelFormat format);

// The largest off-screen drawing, 0 meaning no limit.
PixelSize MaxDrawing();

// The bytes a capture may hold: the --memory setting, or else the free figure (which heeds an
// address-space limit); false when there is no figure.
bool MemoryLimit(const Options& options, std::uint64_t& limit);

// Refuses a need beyond the memory allowed, naming both.
bool CheckMemory(const Options& options, std::uint64_t need, std::string& error);

// The workers that encode a picture assembled in memory: as many as the memory allowed beside
// the capture's own captureBytes holds (at least one), with the bytes their bands hold (0 when
// the output is no picture file).
int InMemoryEncoderThreads(const Options& options, std::uint64_t captureBytes,
                           std::uint64_t& bytes);

// Chooses, before anything is drawn, between the picture assembled in memory and assembled on
// disk (with --stream, or when memory is short for the first), by the library's own estimate
// of each; then refuses a capture of more memory than allowed or of more tiles than
// --max-tiles, and one the library plans nothing for (a size beyond what it can tile). The
// in-memory way's need counts the encoder's bands beside the capture's own; the disk way's need
// covers each of its steps: the drawing, then the assembly's band or, for a
// first viewport's cut of a viewer captured viewpoint by viewpoint, its resampling in memory.
// With the disk way the capture hands its tiles to streamed; a pyramid (when given) takes them
// as they are drawn instead. plan is the library's plan of the capture as it will run.
bool CheckCapture(ZelMMediaCaptureViewer& capture, const Options& options,
                  StreamedCapture& streamed, DeepZoomWriter* pyramid, bool& stream,
                  ZelMMediaCapturePlan& plan, unsigned long long& need, std::string& error,
                  int& code);

// Refuses a viewer beyond the renderer's largest drawing and a direct drawing beyond the free
// memory, then passes --max-pbuffer on to the renderer. maxDrawing is the renderer's own limit,
// before --max-pbuffer lowers what the capture sees.
bool CheckRendererLimits(const Options& options, PixelSize& maxDrawing, std::string& error,
                         int& code);

// Refuses the disk way when the output's file system has less room than the picture's pixels
// and the output file need, naming the figures.
bool CheckDiskSpace(const Options& options, const ZelMMediaCapturePlan& plan, std::uint64_t& need,
                    std::string& error);

} // namespace ZelCapture

#endif

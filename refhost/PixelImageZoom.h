// Resampling of interleaved 8-bit pixel rows for the reference host's pixel images.
//
// Both functions read a source of sourceWidth x sourceHeight pixels of `channels` bytes each,
// rows contiguous, and write a target of targetWidth x targetHeight in the same layout. The
// filtered form averages over the covered source area on an axis that shrinks and interpolates
// bilinearly between pixel centres on an axis that grows (edges repeat the border pixel); it
// keeps constant images constant. Both return false when a size is not positive, the channel
// count is not 1 to 4, or memory for the work rows is short.
#ifndef PIXELIMAGEZOOM_H
#define PIXELIMAGEZOOM_H

namespace ZelRefHost {

bool ZoomNearest(const unsigned char* source, int sourceWidth, int sourceHeight, int channels,
                 unsigned char* target, int targetWidth, int targetHeight);

bool ZoomFiltered(const unsigned char* source, int sourceWidth, int sourceHeight, int channels,
                  unsigned char* target, int targetWidth, int targetHeight);

} // namespace ZelRefHost

#endif

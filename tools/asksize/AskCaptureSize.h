// Asks the user for the size of a capture in the capture size dialog, shown with the Qt front
// end of the reference host.
//
// width, height and dpi give the size and resolution the dialog opens on; percent, when above
// 0, the percentage of the reference size that they represent (the reference is then
// width x 100 / percent), otherwise the size itself is the reference. maxPixel bounds the longer
// side of the reference size. At OK the four take the chosen values (percent only when it was
// above 0) and the answer is true; at Cancel, at the window's close, or when no display can be
// opened (the reason is written to the standard error), they keep their values and the answer
// is false.
//
// Makes a QApplication when there is none; it needs a display (DISPLAY, WAYLAND_DISPLAY) or
// QT_QPA_PLATFORM (for example "offscreen", where ZELREF_DIALOG_SCRIPT plays the user).
#ifndef TOOLS_ASKCAPTURESIZE_H
#define TOOLS_ASKCAPTURESIZE_H

bool AskCaptureSize(int& width, int& height, float& dpi, float& percent, int maxPixel = 30000);
bool AskCaptureSize(int& width, int& height, float& dpi, int& percent, int maxPixel = 30000);

#endif

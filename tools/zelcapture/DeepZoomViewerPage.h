// DeepZoomViewerPage: the page written beside a deep-zoom pyramid, which shows it in a browser
// with the OpenSeadragon viewer built into the page (with its licence), from the local folder
// or a web server alike: the pyramid's layout is in the page, so no descriptor has to be
// fetched, and the tiles are plain images beside it.
#ifndef ZELCAPTURE_DEEPZOOMVIEWERPAGE_H
#define ZELCAPTURE_DEEPZOOMVIEWERPAGE_H

#include "CaptureSizes.h"

#include <string>

namespace ZelCapture {

struct DeepZoomSettings;

// The page of the pyramid name_files/ (name being the descriptor's name without .dzi) of a
// picture of size.
std::string DeepZoomViewerPage(const std::string& name, PixelSize size,
                               const DeepZoomSettings& settings);

// Text as a JSON string literal that is also safe inside an HTML script element.
std::string ScriptString(const std::string& text);
// Text with HTML's special characters as entities.
std::string HtmlText(const std::string& text);

} // namespace ZelCapture

#endif

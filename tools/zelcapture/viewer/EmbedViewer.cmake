# Writes OUTPUT, a C++ source holding the viewer page's template, the viewer script and its
# licence as byte arrays (cmake -DSOURCE=dir -DOUTPUT=file -P EmbedViewer.cmake).
function(embed variable file)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "extern const char ${variable}[] = {${bytes}0};\n")
  set(text "${text}" PARENT_SCOPE)
endfunction()

set(text "// Generated from tools/zelcapture/viewer by EmbedViewer.cmake.\nnamespace ZelCapture {\n")
embed(kViewerPageTemplate ${SOURCE}/DeepZoomPage.html)
embed(kViewerScript ${SOURCE}/openseadragon/openseadragon.min.js)
embed(kViewerLicence ${SOURCE}/openseadragon/LICENSE.txt)
string(APPEND text "} // namespace ZelCapture\n")
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})

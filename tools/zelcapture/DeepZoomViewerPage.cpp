// DeepZoomViewerPage: the viewer page of a pyramid.
#include "DeepZoomViewerPage.h"

#include "DeepZoomWriter.h"

#include <cstdio>

namespace ZelCapture {

// The page's template, the viewer's script and its licence, built in (EmbedViewer.cmake).
extern const char kViewerPageTemplate[];
extern const char kViewerScript[];
extern const char kViewerLicence[];

namespace {

// Replaces the one marker in page by text.
void Fill(std::string& page, const std::string& marker, const std::string& text) {
    // Only the first occurrence is replaced, and a page without the marker stays as it is, with no
    // error. Text goes in raw, so the caller must have escaped it for its place in the page.
    const std::size_t at = page.find(marker);
    if (at != std::string::npos)
        page.replace(at, marker.size(), text);
}

} // namespace

std::string ScriptString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Compared as unsigned, so the bytes of UTF-8 sequences (0x80 and above) don't count as
        // control characters and pass through unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Works byte by byte on the input, so the & of an entity just written is not escaped again: a<b&c
// gives a&lt;b&amp;c.
std::string HtmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string DeepZoomViewerPage(const std::string& name, PixelSize size,
                               const DeepZoomSettings& settings) {
    // These values must be the ones the tiles were cut with, since the viewer works out the tiles
    // to load from them.
    const std::string picture = "{\"name\": " + ScriptString(name) +
                                ", \"width\": " + std::to_string(size.width) +
                                ", \"height\": " + std::to_string(size.height) +
                                ", \"tileSize\": " + std::to_string(settings.tileSize) +
                                ", \"overlap\": " + std::to_string(settings.overlap) +
                                ", \"format\": \"" + TileFormatExtension(settings.format) + "\"}";
    std::string page = kViewerPageTemplate;
    // The script last: the markers must not be looked for inside it.
    Fill(page, "@TITLE@", HtmlText(name));
    Fill(page, "@LICENCE@", kViewerLicence);
    Fill(page, "@PICTURE@", picture);
    Fill(page, "@SCRIPT@", kViewerScript);
    return page;
}

} // namespace ZelCapture

// LastSelection: what the last grab selected, kept between runs in a small text file so that
// --repeat grabs it again without asking.
//
// The file holds the mode, the screen rectangle and, for a window, its handle and the process
// that owned it:
//     zelgrab last selection 1
//     mode region
//     rect 100 100 300 250
//     window 0 0
// It is read as untrusted input: anything but exactly this shape, with coordinates in range and
// a non-empty rectangle, is refused with a reason. It is written under a temporary name in its
// folder and renamed onto its name when complete, so a reader sees the old or the new file.
//
// Caveats:
// - A window handle is only meaningful while that window exists; the caller checks it against
//   the process recorded with it before using it.
#ifndef ZELGRAB_LASTSELECTION_H
#define ZELGRAB_LASTSELECTION_H

#include "GrabOptions.h"

#include <cstdint>
#include <string>

namespace ZelGrab {

struct LastSelection {
    GrabKind kind = GrabKind::Full; // Full, Active, Window, Region or Fixed
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::uint64_t window = 0;  // handle value of the grabbed window; 0 for a rectangle
    std::uint32_t process = 0; // process that owned the window
};

// The file's text for a selection.
std::string FormatLastSelection(const LastSelection& selection);

// Reads a selection from the file's text; false with a reason when the text is not one.
bool ParseLastSelection(const std::string& text, LastSelection& selection, std::string& error);

// The file's path in an application-data folder (a trailing separator is allowed).
std::string LastSelectionPath(const std::string& appDataFolder);

// Reads the file at path; false with a one-line reason when it is missing, too large or bad.
bool LoadLastSelection(const std::string& path, LastSelection& selection, std::string& error);

// Writes the file at path atomically, making its folder if needed; false with a reason.
bool SaveLastSelection(const std::string& path, const LastSelection& selection, std::string& error);

} // namespace ZelGrab

#endif

// GrabSession: one run of the command's grab, from the options to a picture and the selection
// to remember.
//
// New selections go through the grabber's own modes (ZelMMediaXGrab). The grabber keeps its
// last selection only for the life of the process and offers no call that grabs a given
// rectangle or window, so a repeat in a later run grabs the whole screen through the grabber and
// cuts the remembered rectangle (or the remembered window's current rectangle) out of it. What a
// new grab selected is read back from the frame the grabber puts around it (its windows of class
// "FrmRectGrabClassName" lie just outside the grabbed rectangle).
//
// Caveats:
// - A repeat is never framed: the grabber frames only what it selected itself.
// - --active grabs the foreground window at the start: from a terminal, the terminal's window.
//   Under Wine a program of the X display is no Windows window: it is refused, not replaced.
// - An interactive selection takes the mouse through an InputWindow over the screen and can be
//   cancelled (SelectionCancel); an interruption of the command (ConsoleInterrupt) ends it too.
#ifndef ZELGRAB_GRABSESSION_H
#define ZELGRAB_GRABSESSION_H

#include "GrabOptions.h"
#include "LastSelection.h"

#include <string>
#include <windows.h>

class ZelMMediaXGrab;
class ZelPixelImage;

namespace ZelGrab {

struct GrabOutcome {
    ExitCode code = ExitFailed;
    std::string message;            // why nothing was grabbed, one line
    ZelPixelImage* image = nullptr; // the picture, one reference for the caller
    bool remember = false;          // whether selection is new and worth keeping
    LastSelection selection;
};

class GrabSession {
public:
    GrabSession(const GrabOptions& options, const std::string& statePath);

    // Grabs as the options say. The grabber's frame, if any, stays on the screen until the
    // caller removes it with the grabber's DestroyXGrabArea.
    GrabOutcome Run(ZelMMediaXGrab& grabber);

private:
    // A new selection through the grabber's mode; false when nothing was grabbed.
    bool GrabNew(ZelMMediaXGrab& grabber, GrabOutcome& outcome);
    // The remembered selection again.
    bool GrabRepeat(ZelMMediaXGrab& grabber, GrabOutcome& outcome);
    // What a new grab selected, from its frame and the windows there.
    bool ReadSelection(HWND foreground, LastSelection& selection) const;

    GrabOptions _options;
    std::string _statePath;
};

} // namespace ZelGrab

#endif

// zelgrab: the screen grabber as a command. Grabs the screen, the active window, a picked
// window, a dragged rectangle or a placed fixed-size area, or the last selection again, and
// writes the picture as PNG or BMP.
#include "ConsoleInterrupt.h"
#include "GrabOptions.h"
#include "GrabSession.h"
#include "LastSelection.h"
#include "PictureWriter.h"

#include "grab/MessagePump.h"
#include "grab/ZelMMediaXGrab.h"
#include "host/ZelPixelImage.h"
#include "refhost/RefAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

using namespace ZelGrab;

namespace {

// How long --frame leaves the frame on the screen.
const DWORD kFrameMilliseconds = 1500;

int Fail(ExitCode code, const std::string& message) {
    std::fprintf(stderr, "zelgrab: %s\n", message.c_str());
    return code;
}

// The state file's path in the user's application-data folder (%APPDATA%); empty when the
// variable is not set.
std::string StatePath() {
    char folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("APPDATA", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    return LastSelectionPath(folder);
}

// Whether the output can be written, before the user selects anything: a file is made next to
// it and removed again.
bool CheckOutput(const std::string& path, std::string& error) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    RefAtomicFile probe;
    if (!probe.Create(path)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    probe.Abandon();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const GrabParseResult parsed = ParseGrabArguments(arguments);
    if (parsed.help) {
        std::fputs(GrabUsageText(), stdout);
        return ExitOk;
    }
    if (!parsed.ok)
        return Fail(ExitUsage, parsed.error + " (zelgrab --help lists the options)");
    const GrabOptions& options = parsed.options;
    const std::string statePath = StatePath();
    if (options.kind == GrabKind::Repeat && statePath.empty())
        return Fail(ExitFailed, "nothing to repeat: APPDATA is not set");
    std::string error;
    if (!CheckOutput(options.output, error))
        return Fail(ExitOutput, error);

    // Ctrl+C and a closed console end the run with nothing written.
    ConsoleInterrupt::Watch(GetCurrentThreadId());
    ZelMMediaXGrab grabber(nullptr, nullptr);
    GrabSession session(options, statePath);
    GrabOutcome outcome = session.Run(grabber);
    const DWORD grabEnd = GetTickCount();
    const bool keepFrame = options.frame && options.kind != GrabKind::Repeat;
    if (!keepFrame)
        grabber.DestroyXGrabArea();
    if (outcome.code == ExitOk && ConsoleInterrupt::Interrupted()) {
        outcome.image->Release();
        outcome = GrabOutcome();
        outcome.code = ExitCode(ConsoleInterrupt::ExitCode());
        outcome.message = ConsoleInterrupt::Reason();
    }
    if (outcome.code != ExitOk)
        return Fail(outcome.code, outcome.message);

    RefAtomicFile file;
    bool written = file.Create(options.output);
    if (!written)
        error = "cannot write " + options.output + ": " + std::strerror(errno);
    else
        written = WritePicture(outcome.image, options.outputKind, file, error);
    outcome.image->Release();
    if (!written)
        return Fail(ExitOutput, error);

    if (outcome.remember && !statePath.empty() &&
        !SaveLastSelection(statePath, outcome.selection, error))
        std::fprintf(stderr, "zelgrab: the selection is not remembered: %s\n", error.c_str());
    if (options.frame && options.kind == GrabKind::Repeat)
        std::fprintf(stderr, "zelgrab: a repeated selection is grabbed without a frame\n");
    if (keepFrame) {
        // The picture is written: an interruption now only ends the frame's moment early.
        const DWORD shown = GetTickCount() - grabEnd;
        if (shown < kFrameMilliseconds)
            ZelMMediaGrab::PumpMessages(kFrameMilliseconds - shown,
                                        [](void*) { return ConsoleInterrupt::Interrupted(); });
        grabber.DestroyXGrabArea();
    }
    return ExitOk;
}

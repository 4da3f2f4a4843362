// ProgressBar: the capture's progress callback drawn as a bar on standard error.
#include "ProgressBar.h"

namespace ZelCapture {

namespace {
// The callback receives nothing but a percentage, so it finds its bar through this pointer; one
// bar at a time can be active.
ProgressBar* activeBar = nullptr;
}

int ProgressTracker::Update(int percent) {
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // Each block reports its own 0 to 100, so a falling value, or anything after 100, begins the
    // next one. With 4 blocks, the reports 50, 100, 0 give 12, 25, 25. A second 100 also counts as
    // a new block.
    if (_last >= 0 && (percent < _last || _last == 100))
        ++_block;
    _last = percent;
    // Blocks beyond the expected number count as the last, which keeps the result within 100.
    int block = _block < _blocks ? _block : _blocks - 1;
    int overall = (block * 100 + percent) / _blocks;
    return overall > 100 ? 100 : overall;
}

std::string FormatProgressLine(int percent, double elapsedSeconds, int barWidth) {
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    if (barWidth < 1)
        barWidth = 1;
    // Rounded down, so the bar is full only at 100: 37 percent of 40 cells is 14.
    int filled = percent * barWidth / 100;
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(barWidth - filled), '-');
    long seconds = elapsedSeconds > 0 ? static_cast<long>(elapsedSeconds) : 0;
    char tail[48];
    // Hours appear only when needed: 125 seconds read 2:05 and 3725 read 1:02:05.
    if (seconds >= 3600)
        std::snprintf(tail, sizeof tail, "] %3d%%  %ld:%02ld:%02ld", percent, seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(tail, sizeof tail, "] %3d%%  %ld:%02ld", percent, seconds / 60, seconds % 60);
    line += tail;
    return line;
}

ProgressBar::ProgressBar(std::FILE* stream, bool terminal, int blocks)
    : _stream(stream), _terminal(terminal), _tracker(blocks),
      _start(std::chrono::steady_clock::now()) {}

void ProgressBar::Activate() {
    activeBar = this;
}

void ProgressBar::Report(int percent) {
    if (_finished)
        return;
    int overall = _tracker.Update(percent);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    if (_terminal) {
        // The carriage return redraws the same line; as no newline ends it, the flush is what
        // makes it appear.
        std::fprintf(_stream, "\rcapturing %s", FormatProgressLine(overall, elapsed, 40).c_str());
        std::fflush(_stream);
    } else if (overall / 10 != _lastShown / 10 || _lastShown < 0) {
        // Logs get a line for the first report and then when the tens change: 29 to 30 prints, 30
        // to 39 does not.
        std::fprintf(_stream, "capturing %s\n", FormatProgressLine(overall, elapsed, 40).c_str());
        std::fflush(_stream);
    }
    _lastShown = overall;
}

void ProgressBar::Finish() {
    if (_finished)
        return;
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    // A terminal line still needs its newline; elsewhere the closing line is left out when 100 was
    // already shown.
    if (_terminal)
        std::fprintf(_stream, "\rcapturing %s\n", FormatProgressLine(100, elapsed, 40).c_str());
    else if (_lastShown != 100)
        std::fprintf(_stream, "capturing %s\n", FormatProgressLine(100, elapsed, 40).c_str());
    std::fflush(_stream);
    _finished = true;
    // A bar activated later keeps its place when an older one finishes.
    if (activeBar == this)
        activeBar = nullptr;
}

void ProgressBar::Callback(int percent) {
    if (activeBar)
        activeBar->Report(percent);
}

} // namespace ZelCapture

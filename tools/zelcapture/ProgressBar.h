// ProgressBar: the capture's progress callback drawn as a bar on standard error.
//
// The library reports 0 to 90 while the tiles of one block are drawn and 100 when the block is
// assembled; a multi-viewpoint capture reports that sequence once per block. The bar turns the
// sequence into one percentage over all blocks: a value below the last one, or any value after
// 100, starts the next block.
//
// Caveats:
// - The library's callback is a plain function pointer, so one bar is active per process
//   (Activate makes it the receiver of ProgressBar::Callback).
// - On a terminal the bar redraws one line with a carriage return; otherwise (when asked for
//   always) it prints a line at each tenth.
#ifndef ZELCAPTURE_PROGRESSBAR_H
#define ZELCAPTURE_PROGRESSBAR_H

#include <chrono>
#include <cstdio>
#include <string>

namespace ZelCapture {

// Follows the library's per-block percentages and gives one overall percentage.
class ProgressTracker {
public:
    explicit ProgressTracker(int blocks) : _blocks(blocks < 1 ? 1 : blocks) {}
    // The overall percentage after the library reported percent.
    int Update(int percent);

private:
    int _blocks;
    int _block = 0;
    int _last = -1;
};

// One line of the bar: "[#########-----------]  45%  0:12".
std::string FormatProgressLine(int percent, double elapsedSeconds, int barWidth);

class ProgressBar {
public:
    ProgressBar(std::FILE* stream, bool terminal, int blocks);

    void Activate();
    void Report(int percent);
    // Draws 100% and ends the line (also when the library never reported 100).
    void Finish();

    static void Callback(int percent);

private:
    std::FILE* _stream;
    bool _terminal;
    ProgressTracker _tracker;
    std::chrono::steady_clock::time_point _start;
    int _lastShown = -1;
    bool _finished = false;
};

} // namespace ZelCapture

#endif

// StreamedPng: a PNG encoded while a capture's tiles arrive, for captures whose tiles come in
// rows of tiles from the bottom of the picture upward, so that no raw copy of the picture is
// ever written.
//
// Tiles are kept by reference until their rows are encoded. Once a tile starts above the rows
// gathered so far, those rows are complete: they are cut into bands, and each band is filtered
// and deflated on a worker thread as PngBands does it (a band's first row against the real row
// above it), so the filtered bytes are those of one pass over the picture. The band with a row
// of tiles' top rows needs the bottom row of the next row of tiles: its raw rows are copied and
// wait for it. The deflated bands stay in memory up to the bytes the plan allows and go into a
// staging file of their own beyond that; Write then writes the file top down: the head, the
// bands' chunks in picture order, the tail.
//
// Caveats:
// - Tiles must come row of tiles by row of tiles from the bottom; a tile that reaches into rows
//   already complete fails the picture (Add returns false): such captures take the canvas way.
// - Add is called on one thread (the capture's); the workers release the tiles.
// - The staging file is created exclusively and its name removed at once, so the system frees
//   it however the process ends.
#ifndef ZELCAPTURE_STREAMEDPNG_H
#define ZELCAPTURE_STREAMEDPNG_H

#include "CaptureSizes.h"
#include "PngBands.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZelCapture {

// How a streamed PNG is encoded within the memory it is given, and what it then holds.
struct StreamedPngPlan {
    int threads = 1;                    // workers filtering and deflating bands
    std::uint64_t bandBytes = 4u << 20; // raw bytes of one band
    std::uint64_t keepBytes = 0;        // deflated bytes kept in memory before they spill
    std::uint64_t bytes = 0;            // the most memory it holds, kept bytes included
};

// The memory a streamed PNG of a picture pictureWidth wide holds besides the kept bytes: two
// rows of tiles of at most tileHeight rows, two waiting bands, and per worker a band's raw rows
// and its deflated bytes.
std::uint64_t StreamedPngBytes(int pictureWidth, PixelSize cut, int bytesPerPixel, int tileHeight,
                               int threads, std::uint64_t bandBytes);

// The plan for a cut of the picture within room bytes (0: no bound): the most workers up to
// threads whose bands of 4 MiB fit (smaller bands when one worker's do not), and then half of
// what is left, at most the deflated picture's worst size, kept in memory. fits is false when
// even one worker with bands of one row does not fit.
StreamedPngPlan PlanStreamedPng(std::uint64_t room, int pictureWidth, PixelSize cut,
                                int bytesPerPixel, int tileHeight, int threads, bool& fits);

// The bands of rows [bottom, top) of a row of tiles, counted from the bottom of the picture:
// the bottoms of bands of bandRows rows, top band first (which ends at top).
std::vector<int> BandBottoms(int bottom, int top, int bandRows);

class StreamedPng {
public:
    StreamedPng() = default;
    ~StreamedPng();
    StreamedPng(const StreamedPng&) = delete;
    StreamedPng& operator=(const StreamedPng&) = delete;

    // Starts a PNG of the cut [left, bottom, right, top) of a picture whose pixels no tile
    // covers are background, with its staging file in folder. On failure, error says why.
    bool Start(const std::string& folder, const int cut[4], int bytesPerPixel,
               const unsigned char background[4], const StreamedPngPlan& plan, std::string& error);
    // Takes a tile's pixels (bottom row first, tileWidth pixels a row) at picture column x and
    // row y, and calls release(context) once they are no longer needed (at once for a tile
    // outside the cut). The pixels must stay as they are until then. False when the picture
    // failed (Failure says why).
    bool Add(const unsigned char* pixels, int tileWidth, int tileHeight, int x, int y,
             void (*release)(void*), void* context);
    // Encodes the rows still waiting and writes the PNG into stream with the pixel densities of
    // its pHYs chunk (0: none). progress, when set, gets the percent of bands written. On
    // failure, error says why.
    bool Write(std::FILE* stream, std::uint32_t xPerMetre, std::uint32_t yPerMetre,
               void (*progress)(int), std::string& error);
    // Why the picture failed; empty while it has not.
    std::string Failure() const;

    // Bands deflated so far, and of them spilled into the staging file (for the tests).
    int Bands() const;
    int SpilledBands() const;

private:
    // A tile kept until its rows are encoded: its place in the cut (it may reach outside).
    struct Tile {
        const unsigned char* pixels;
        int width, height, x, y;
        void (*release)(void*);
        void* context;
    };
    // A row of tiles: rows [bottom, top) of the cut and the tiles on them, in arrival order.
    struct RowOfTiles {
        int bottom = 0, top = 0;
        std::vector<Tile> tiles;
        bool covered = false; // the tiles cover every pixel of its rows
        int pending = 0;      // bands still to be made from its tiles
    };
    // A band to make: rows [bottom, top) of the cut, from a row of tiles or from raw rows
    // (the row above first, then the rows top down).
    struct Job {
        RowOfTiles* tiles = nullptr;
        std::vector<unsigned char> rows;
        int bottom = 0, top = 0;
    };
    // A band made: its chunks in memory, or where they lie in the staging file.
    struct Band {
        int top = 0;
        unsigned long adler = 1;
        std::uint64_t filteredBytes = 0;
        std::vector<unsigned char> chunks;
        std::uint64_t offset = 0, size = 0;
        bool spilled = false;
    };

    void Gather(int bottom, int top);
    void Seal();
    void Enqueue(Job job);
    void RunWorker();
    void Process(Job& job, std::vector<unsigned char>& scratch, PngBand& deflated);
    bool MakeBand(Job& job, std::vector<unsigned char>& scratch, PngBand& deflated);
    bool Store(const Job& job, const PngBand& deflated);
    void AssembleRow(const RowOfTiles& tiles, int row, unsigned char* out) const;
    void WaitUntilIdle();
    bool Fail(const std::string& why);
    void StopWorkers();

    int _width = 0, _height = 0; // the cut
    int _left = 0, _bottom = 0;  // the cut's place in the picture
    int _bytesPerPixel = 0;
    std::size_t _rowBytes = 0;
    int _bandRows = 1;
    unsigned char _background[4] = {0, 0, 0, 0};
    StreamedPngPlan _plan;
    std::string _folder; // where the staging file is
    int _spill = -1;     // the staging file's descriptor
    std::uint64_t _spillEnd = 0;
    std::uint64_t _kept = 0; // deflated bytes held in memory

    // The capture thread's state: the row of tiles gathered, rows below it done.
    std::list<RowOfTiles> _rows; // gathered (back) and waiting for their bands
    int _done = 0;               // rows below the gathered ones, handed to the workers
    Job _waiting;                // the band whose row above is the next row of tiles' bottom row
    bool _hasWaiting = false;

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _jobs;
    int _busy = 0; // jobs queued or being made
    bool _stop = false;
    std::string _failure;
    std::vector<Band> _bands;
    int _spilled = 0;
    std::vector<std::thread> _workers;
    std::vector<unsigned char> _scratch; // the calling thread's, without workers
    PngBand _deflated;
    bool _gathering = false; // the last of _rows still takes tiles
};

} // namespace ZelCapture

#endif

// The worker threads of an assembled tiled grab: one TileCopyThread per tile, kept in a job
// table and a thread table indexed like the tiles ((row - 1) * columns + column - 1).
//
// The grab's thread hands each fitted tile over with Start and goes on drawing the next tile;
// JoinAll waits for every worker before the result buffer is read.
//
// Caveats:
// - At most kMaxLiveWorkers workers are alive at a time: starting one more first joins the
//   oldest, so a capture of thousands of tiles does not exhaust the system's threads. The
//   result is the same, since every tile writes its own rectangle.
// - When a job or a thread cannot be made or started, the copy is made on the calling thread
//   instead, so no tile is lost and every tile reference is released.
#ifndef TILECOPYWORKERS_H
#define TILECOPYWORKERS_H

#include "capture/TileCopyThread.h"
#include "host/ZelUnicodeString.h"

#include <cstddef>

namespace ZelMMediaCapture {

// "MyThread " followed by the entry index in decimal.
ZelUnicodeString WorkerName(std::size_t index);

class TileCopyWorkers {
public:
    static constexpr std::size_t kMaxLiveWorkers = 8;

    TileCopyWorkers();
    ~TileCopyWorkers();

    // Reserves both tables with every entry empty; false when memory is short.
    bool Reserve(std::size_t entries);
    bool IsReserved() const { return _jobs && _threads; }

    // Copies the tile of entry index on a new worker named "MyThread " and the index.
    void Start(std::size_t index, const TileCopyJob& job);

    // Joins every started worker in table order, then frees the jobs and the threads.
    void JoinAll();

    // The worker of entry index while it is in the table, else null.
    const TileCopyThread* WorkerAt(std::size_t index) const;

private:
    TileCopyWorkers(const TileCopyWorkers&) = delete;
    TileCopyWorkers& operator=(const TileCopyWorkers&) = delete;

    void JoinEntry(std::size_t index);
    void FreeEntry(std::size_t index);
    void JoinOldest();

    TileCopyJob** _jobs;
    TileCopyThread** _threads;
    std::size_t _entries;
    std::size_t _oldest; // no live worker below this index
    std::size_t _live;
};

} // namespace ZelMMediaCapture

#endif

// Worker threads of the assembled tiled grab.
#include "capture/TileCopyWorkers.h"

#include <new>

namespace ZelMMediaCapture {

// Hands tile copies to worker threads and keeps each worker and its job alive until the worker has
// been joined. Reserve makes two parallel tables, Start fills one entry per tile, and JoinOldest
// frees entries early to stay within the thread limit. JoinAll ends the run and returns the object
// to its unreserved state, ready for another Reserve. The tables and counters are touched only by
// the calling thread. The search for the oldest worker only moves upward, so the limit relies on
// tiles being started in rising index order.
ZelUnicodeString WorkerName(std::size_t index) {
    ZelUnicodeString name("MyThread ");
    ZelUnicodeString number;
    number.BuildFromNum(static_cast<int>(index), "%d");
    name.Append(number);
    return name;
}

TileCopyWorkers::TileCopyWorkers()
    : _jobs(nullptr), _threads(nullptr), _entries(0), _oldest(0), _live(0) {}

TileCopyWorkers::~TileCopyWorkers() {
    JoinAll();
}

bool TileCopyWorkers::Reserve(std::size_t entries) {
    JoinAll();
    // The trailing parentheses null the entries; null is what marks an entry as empty in Start,
    // JoinOldest and FreeEntry.
    _jobs = new (std::nothrow) TileCopyJob*[entries]();
    _threads = new (std::nothrow) TileCopyThread*[entries]();
    if (!_jobs || !_threads) {
        delete[] _jobs;
        delete[] _threads;
        _jobs = nullptr;
        _threads = nullptr;
        return false;
    }
    _entries = entries;
    return true;
}

void TileCopyWorkers::Start(std::size_t index, const TileCopyJob& job) {
    if (!IsReserved() || index >= _entries || _jobs[index]) {
        // CopyTileRows clears tileImage in the job it is given, so the const job needs a local
        // copy.
        TileCopyJob copy = job;
        CopyTileRows(copy);
        return;
    }
    if (_live >= kMaxLiveWorkers)
        JoinOldest();

    // The job kept in its table, then a worker named after the entry that runs it.
    TileCopyJob* stored = new (std::nothrow) TileCopyJob(job);
    if (!stored) {
        TileCopyJob copy = job;
        CopyTileRows(copy);
        return;
    }
    _jobs[index] = stored;
    const ZelUnicodeString name = WorkerName(index);
    TileCopyThread* thread = new (std::nothrow) TileCopyThread(name.CastToCharPtr(), stored);
    // Only a running thread enters the table, so a non-null entry is also one counted in _live.
    if (thread && thread->Run(0)) {
        _threads[index] = thread;
        ++_live;
        return;
    }
    // No worker: copy here, so the tile is neither lost nor kept.
    delete thread;
    // The job stays in its entry without a worker until JoinAll frees it; JoinOldest passes over
    // such entries.
    CopyTileRows(*stored);
}

const TileCopyThread* TileCopyWorkers::WorkerAt(std::size_t index) const {
    return IsReserved() && index < _entries ? _threads[index] : nullptr;
}

void TileCopyWorkers::JoinEntry(std::size_t index) {
    if (_threads[index]) {
        _threads[index]->Join();
        --_live;
    }
}

void TileCopyWorkers::FreeEntry(std::size_t index) {
    // The thread goes before the job, because its worker reads the job until joined.
    delete _threads[index];
    _threads[index] = nullptr;
    delete _jobs[index];
    _jobs[index] = nullptr;
}

void TileCopyWorkers::JoinOldest() {
    while (_oldest < _entries && !_threads[_oldest])
        ++_oldest;
    if (_oldest >= _entries)
        return;
    JoinEntry(_oldest);
    FreeEntry(_oldest);
    ++_oldest;
}

void TileCopyWorkers::JoinAll() {
    if (!IsReserved())
        return;
    for (std::size_t i = 0; i < _entries; ++i)
        JoinEntry(i);
    for (std::size_t i = 0; i < _entries; ++i)
        FreeEntry(i);
    delete[] _jobs;
    delete[] _threads;
    _jobs = nullptr;
    _threads = nullptr;
    _entries = 0;
    _oldest = 0;
    _live = 0;
}

} // namespace ZelMMediaCapture

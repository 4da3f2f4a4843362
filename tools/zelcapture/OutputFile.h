// OutputFile: a file written under a temporary name in its final folder and renamed into place
// only once it is complete, so that a failed or interrupted run leaves no half-written file.
//
// Open() creates the temporary file at once (so an unwritable path is found before a long
// capture); Commit() renames it to the final name; anything else (Abandon(), destruction, or
// SIGINT/SIGTERM/SIGHUP while it is open, see SignalCleanup) removes it. The file is created
// exclusively and written only through its own stream (RefAtomicFile), so links planted at
// either name are never written through.
//
// Caveats:
// - The temporary name is the final name with ".tmp-XXXXXX" appended, in the same folder, so
//   the rename never crosses file systems.
#ifndef ZELCAPTURE_OUTPUTFILE_H
#define ZELCAPTURE_OUTPUTFILE_H

#include "refhost/RefAtomicFile.h"

#include <cstdio>
#include <string>

namespace ZelCapture {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file next to path. On failure, error says why in one line.
    bool Open(const std::string& path, std::string& error);
    // The open temporary file, for the writers.
    std::FILE* Stream() const { return _file.Stream(); }
    const std::string& TemporaryPath() const { return _file.TemporaryPath(); }
    const std::string& FinalPath() const { return _file.FinalPath(); }

    // Closes and renames the temporary file to the final name.
    bool Commit(std::string& error);
    // Closes and removes the temporary file.
    void Abandon();

private:
    RefAtomicFile _file;
    int _slot = -1;
};

} // namespace ZelCapture

#endif

// OutputFile: a file written under a temporary name and renamed onto its final name only once
// it is complete, so that a failed or interrupted run leaves no half-written file.
//
// Open() creates the temporary file at once (so an unwritable path is found before a long
// capture), in a staging folder of its own beside the final name; Commit() renames it to the
// final name; anything else (Abandon(), destruction, or a signal while it is open, see
// SignalCleanup) removes it, and a run killed outright leaves it to the next run's clean-up (see
// StagingDirectory). The file is created exclusively and written only through its own stream
// (RefAtomicFile), so links planted at either name are never written through.
//
// OpenIn() writes the file into a staging folder the caller holds, under a name of the caller's
// choosing, for files that the caller moves into place together.
//
// Caveats:
// - The temporary name is short and in a folder inside the final folder: a final name of any
//   length the file system takes works, and the rename never crosses file systems.
#ifndef ZELCAPTURE_OUTPUTFILE_H
#define ZELCAPTURE_OUTPUTFILE_H

#include "StagingDirectory.h"
#include "refhost/RefAtomicFile.h"

#include <cstdio>
#include <string>

namespace ZelCapture {

// The folder of an output path ("." for a bare name), where its staging folder goes.
std::string FolderOf(const std::string& path);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for path. On failure, error says why in one line.
    bool Open(const std::string& path, std::string& error);
    // Creates the temporary file for staging / name; Commit then gives it that name, and
    // messages name finalPath, where the caller moves it.
    bool OpenIn(const StagingDirectory& staging, const std::string& name,
                const std::string& finalPath, std::string& error);
    // The open temporary file, for the writers.
    std::FILE* Stream() const { return _file.Stream(); }
    const std::string& TemporaryPath() const { return _file.TemporaryPath(); }
    // The name the file is for, as given.
    const std::string& FinalPath() const { return _finalPath; }

    // Closes and renames the temporary file to the final name.
    bool Commit(std::string& error);
    // Closes and removes the temporary file.
    void Abandon();

private:
    bool Create(const std::string& path, std::string& error);

    RefAtomicFile _file;
    StagingDirectory _staging; // Open's own
    std::string _finalPath;
    int _slot = -1;
};

} // namespace ZelCapture

#endif

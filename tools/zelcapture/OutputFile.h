// OutputFile: a file written under a temporary name in its final folder and renamed into place
// only once it is complete, so that a failed or interrupted run leaves no half-written file.
//
// Open() creates the temporary file at once (so an unwritable path is found before a long
// capture); Commit() renames it to the final name; anything else (Abandon(), destruction, or
// SIGINT/SIGTERM/SIGHUP while it is open) removes it.
//
// Caveats:
// - The signal clean-up covers the files open at that moment, up to a fixed number of them.
// - The temporary name is the final name with ".tmp-XXXXXX" appended, in the same folder, so
//   the rename never crosses file systems.
#ifndef ZELCAPTURE_OUTPUTFILE_H
#define ZELCAPTURE_OUTPUTFILE_H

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
    // The open temporary file, for writers that take a FILE*.
    std::FILE* Stream() const { return _stream; }
    // The temporary name, for writers that open the file by name themselves.
    const std::string& TemporaryPath() const { return _temporaryPath; }
    const std::string& FinalPath() const { return _finalPath; }

    // Closes and renames the temporary file to the final name.
    bool Commit(std::string& error);
    // Closes and removes the temporary file.
    void Abandon();

    // Installs the handlers that remove open temporary files on SIGINT, SIGTERM and SIGHUP.
    static void InstallSignalCleanup();

private:
    void Forget();

    std::FILE* _stream = nullptr;
    std::string _temporaryPath;
    std::string _finalPath;
    int _slot = -1;
};

} // namespace ZelCapture

#endif

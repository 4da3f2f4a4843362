// StagingDirectory: a private folder beside the command's outputs where a run's files are
// written, moved into their final folder only when all of them are complete, and removed with
// whatever it still holds otherwise (a failure, the end of the run, or a signal).
//
// A run that writes many files (the tiles of --image-list and --tiles-to) thus leaves either all
// of them or none: files of an earlier run are never counted as its own, concurrent runs never
// see each other's unfinished files, and each final name receives a whole file by one rename,
// which replaces a link at that name rather than following it.
//
// Caveats:
// - The folder is "FOLDER/.zelcapture-XXXXXX", made private (mode 0700); it holds only plain
//   files, the only kind that Remove() takes out.
// - Undoing a failed MoveInto removes the final names already moved by this call; a file that
//   another run renamed onto one of those names meanwhile goes with it.
#ifndef ZELCAPTURE_STAGINGDIRECTORY_H
#define ZELCAPTURE_STAGINGDIRECTORY_H

#include <string>
#include <vector>

namespace ZelCapture {

class StagingDirectory {
public:
    StagingDirectory() = default;
    ~StagingDirectory();
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;

    // Makes the staging folder inside folder. On failure, error says why in one line.
    bool Create(const std::string& folder, std::string& error);
    // The folder, without a trailing separator; empty before Create.
    const std::string& Path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }
    // Whether name is a plain file in the folder.
    bool HoldsFile(const std::string& name) const;

    struct Move {
        std::string name;   // in the staging folder
        std::string target; // the final path
    };
    // Renames every file to its target, with SIGINT, SIGTERM and SIGHUP held back meanwhile; all
    // or none: a target that is a directory is refused before anything moves, and a failed
    // rename takes back the moves made. On failure, error names the target and says why.
    bool MoveInto(const std::vector<Move>& moves, std::string& error);

    // Removes the folder with the files it holds.
    void Remove();

private:
    std::string _path;
    int _slot = -1;
};

} // namespace ZelCapture

#endif

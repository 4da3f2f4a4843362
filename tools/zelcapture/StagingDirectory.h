// StagingDirectory: a private folder beside the command's outputs where a run's files are
// written, moved into their final folder only when all of them are complete, and removed with
// whatever it still holds otherwise (a failure, the end of the run, or a signal).
//
// A run that writes many files (the tiles of --image-list and --tiles-to) thus leaves either all
// of them or none: files of an earlier run are never counted as its own, concurrent runs never
// see each other's unfinished files, and each final name receives a whole file by one rename,
// which replaces a link at that name rather than following it. Runs moving their files into
// one folder at the same time take turns, so each run's set lands whole: the folder ends with
// the set of the run that moved last, never a mix.
//
// A run killed outright (SIGKILL, the out-of-memory killer) cannot clean up: its folder holds a
// lock file that the run keeps locked while it lives, and the next run that makes a staging
// folder in the same folder removes every staging folder whose lock is free.
//
// Caveats:
// - The folder is "FOLDER/.zelcapture-XXXXXX", made private (mode 0700); it holds plain files
//   and folders of them (a deep-zoom pyramid's levels), which Remove() takes out with what they
//   hold.
// - Locks are flock(2) locks: a file system without them gives no lock, and then moves do not
//   take turns and a killed run's folder stays.
// - A run killed in the instant between making its folder and locking it leaves an empty
//   folder that no later run removes.
#ifndef ZELCAPTURE_STAGINGDIRECTORY_H
#define ZELCAPTURE_STAGINGDIRECTORY_H

#include <string>
#include <vector>

namespace ZelCapture {

// Removes the staging folders in folder of runs that ended without removing them (their lock
// is free and they belong to this user). Returns how many were removed.
int RemoveAbandonedStagingFolders(const std::string& folder);

class StagingDirectory {
public:
    StagingDirectory() = default;
    ~StagingDirectory();
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;

    // Makes the staging folder inside folder, after removing the abandoned ones there. On
    // failure, error says why in one line and errno is the C library's reason.
    bool Create(const std::string& folder, std::string& error);
    // The folder, without a trailing separator; empty before Create.
    const std::string& Path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }
    // Whether name is a plain file in the folder.
    bool HoldsFile(const std::string& name) const;

    struct Move {
        std::string name;   // in the staging folder
        std::string target; // the final path, in the folder the staging folder was made in
    };
    // Renames every file or folder to its target, with the stop signals held back and the
    // folder's lock held meanwhile; all or none: a file's target that is a directory (or a
    // folder's that is not one) is refused before anything moves, a folder already at a
    // folder's target is replaced, and a failed rename takes back the moves made. On failure,
    // error names the target and says why.
    bool MoveInto(const std::vector<Move>& moves, std::string& error);

    // Removes the folder with the files and folders it holds.
    void Remove();

private:
    std::string _path;
    std::string _folder; // the folder it was made in
    int _lock = -1;      // the lock file, locked while the folder lives
    int _slot = -1;
};

} // namespace ZelCapture

#endif

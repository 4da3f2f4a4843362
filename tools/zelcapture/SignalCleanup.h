// SignalCleanup: what a run of the command has on disk that is not finished yet, removed when a
// signal ends the run; the signal then ends the process as it would have.
//
// Every signal whose default action ends the process is covered: the stops asked for (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the real-time signals and the others), limits
// (SIGXCPU) and faults (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS). Two are
// ignored instead: SIGPIPE, so that a closed pipe on a standard stream (a progress bar into a
// reader that went away) costs only that stream's text, and SIGXFSZ, so that a write beyond the
// file size limit fails with EFBIG and the run reports it and cleans up as for a full disk.
// SIGKILL cannot be caught: see StagingDirectory for what a later run removes.
//
// Files are removed by name; staging folders are removed with the files and folders they hold;
// folders the run made are removed when they are left empty (in that order). The handler uses
// only async-signal-safe calls on fixed storage.
//
// Caveats:
// - A fixed number of names is held; Register gives -1 when the storage is full or the name too
//   long, and that name is then not cleaned up.
// - A stop signal that the parent set to be ignored (nohup, a background job) stays ignored.
// - Directories are read with getdents64 (Linux).
#ifndef ZELCAPTURE_SIGNALCLEANUP_H
#define ZELCAPTURE_SIGNALCLEANUP_H

#include <csignal>
#include <string>

namespace ZelCapture {

// What a registered name is and how a signal removes it.
enum class CleanupKind {
    File,          // removed
    StagingFolder, // its plain entries removed, then the folder
    CreatedFolder  // removed when empty
};

// Registers a name to remove on a signal. Returns the slot to unregister, or -1.
int RegisterForCleanup(const std::string& path, CleanupKind kind);
// Forgets a slot (a negative slot is ignored).
void UnregisterFromCleanup(int slot);

// Removes what the directory open as fd holds, folders with what they hold (a few deep) and
// links without following them; fd stays open. Safe in a signal handler.
void EmptyFolder(int fd);
// Removes the folder at path with what it holds, emptying it again while files still appear
// in it. Safe in a signal handler.
void RemoveFolder(const char* path);

// Installs the handlers of those signals and ignores SIGPIPE and SIGXFSZ.
void InstallSignalCleanup();

// The signals the handler stops the run on, other than faults: the set to hold back while a
// run moves its finished files into place.
void StopSignals(sigset_t& set);

} // namespace ZelCapture

#endif

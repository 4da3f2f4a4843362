// SignalCleanup: what a run of the command has on disk that is not finished yet, removed when
// SIGINT, SIGTERM or SIGHUP stops it or a fault (SIGSEGV, SIGBUS, SIGABRT, SIGFPE) ends it; the
// signal then ends the process as it would have.
//
// Files are removed by name; directories (the command's staging folders) are emptied of their
// plain entries and removed. The handler uses only async-signal-safe calls on fixed storage.
//
// Caveats:
// - A fixed number of names is held; Register gives -1 when the storage is full or the name too
//   long, and that name is then not cleaned up.
// - Directories are read with getdents64 (Linux).
#ifndef ZELCAPTURE_SIGNALCLEANUP_H
#define ZELCAPTURE_SIGNALCLEANUP_H

#include <string>

namespace ZelCapture {

// Registers a file (directory false) or a staging directory to remove on a signal. Returns the
// slot to unregister, or -1.
int RegisterForCleanup(const std::string& path, bool directory);
// Forgets a slot (a negative slot is ignored).
void UnregisterFromCleanup(int slot);

// Installs the handlers of those signals.
void InstallSignalCleanup();

} // namespace ZelCapture

#endif

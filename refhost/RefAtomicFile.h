// RefAtomicFile: a file written under a unique temporary name in its final folder and renamed
// onto its final name only when complete, so the final name holds either the whole new file or
// what it held before.
//
// The temporary file is created exclusively (an existing name, a link included, is never opened)
// with the usual mode of a new file, and written only through the stream it was created with.
// Before the rename the temporary name is checked to still be that file; the rename replaces
// whatever the final name is (a link is replaced, not followed).
//
// Caveats:
// - On failure errno says why; Commit() and Abandon() remove the temporary file while its name
//   is still the file created here (a file put in its place by someone else is left alone).
// - The rename stays in one folder, so it never crosses file systems.
// - The hook exists for tests: it runs between the last write and the check before the rename.
#ifndef REFATOMICFILE_H
#define REFATOMICFILE_H

#include <cstdio>
#include <string>
#include <sys/types.h>

class RefAtomicFile {
public:
    RefAtomicFile() = default;
    ~RefAtomicFile();
    RefAtomicFile(const RefAtomicFile&) = delete;
    RefAtomicFile& operator=(const RefAtomicFile&) = delete;

    // Creates the temporary file next to path. False (errno set) when it cannot be made.
    bool Create(const std::string& path);
    // The open temporary file; null before Create and after Commit or Abandon.
    std::FILE* Stream() const { return _stream; }
    const std::string& TemporaryPath() const { return _temporaryPath; }
    const std::string& FinalPath() const { return _finalPath; }

    // Flushes, closes and renames the temporary file onto the final name. False (errno set) when
    // a write failed, the temporary name no longer is the file, or the rename failed; the
    // temporary file is then removed.
    bool Commit();
    // Closes and removes the temporary file.
    void Abandon();
    // Whether the last failed Commit found another file at the temporary name.
    bool TemporaryWasReplaced() const { return _replaced; }

    // Called with the temporary name by every Commit before its check; null for none.
    static void SetBeforeRenameHook(void (*hook)(const char* temporaryPath));

private:
    bool StillOurs() const;
    void Forget();

    std::FILE* _stream = nullptr;
    std::string _temporaryPath;
    std::string _finalPath;
    dev_t _device = 0;
    ino_t _inode = 0;
    bool _replaced = false;
};

#endif

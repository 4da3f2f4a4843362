// A fresh directory under /tmp for one test's files, removed with the files in it when the
// object goes out of scope (the directory is flat: nothing removes subdirectories). Path() is
// empty when the directory could not be made; tests assert on that before using it.
#ifndef TEMPDIR_H
#define TEMPDIR_H

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

class TempDir {
public:
    // The directory is named /tmp/<prefix> followed by six random characters.
    explicit TempDir(const std::string& prefix = "zel-test-") {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        if (mkdtemp(pattern.data()))
            _path = pattern;
    }
    ~TempDir() {
        if (_path.empty())
            return;
        for (const std::string& name : Files())
            unlink((*this / name).c_str());
        rmdir(_path.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Without a trailing separator.
    const std::string& Path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }

    // The names in the directory other than "." and "..", in the order the system lists them.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(_path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            closedir(dir);
        }
        return names;
    }

private:
    std::string _path;
};

#endif

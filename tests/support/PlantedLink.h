// A link planted where a writer's temporary file lies, for the writers' before-rename hook: the
// hook replaces the temporary file with a link to PlantedLinkTarget(), as someone sharing the
// folder could between the writing and the rename.
#ifndef PLANTEDLINK_H
#define PLANTEDLINK_H

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

// The file the planted link points to; tests set it before installing the hook.
inline std::string& PlantedLinkTarget() {
    static std::string target;
    return target;
}

inline void PlantLinkAtTemporaryName(const char* temporaryPath) {
    unlink(temporaryPath);
    EXPECT_EQ(symlink(PlantedLinkTarget().c_str(), temporaryPath), 0);
}

#endif

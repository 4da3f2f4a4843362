// ExecProgram: the end of a test's forked child, which becomes the program named by the first
// of its arguments (exit 127 when it cannot be started).
#ifndef EXECPROGRAM_H
#define EXECPROGRAM_H

#include <string>
#include <unistd.h>
#include <vector>

[[noreturn]] inline void ExecProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

#endif

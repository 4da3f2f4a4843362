// The import of a model file in a child process, so that an importer that crashes, aborts,
// loops for ever or exhausts memory on a malformed file costs the child, not the caller.
//
// The child reads the file, converts and checks it, and sends the meshes through a pipe; the
// caller waits at most the time limit, then kills the child, and checks what arrived once more.
// A crash, an abort or the time limit becomes a failure with its reason; the importer's own
// memory goes with the child. The child's address space is bounded (not in sanitizer builds,
// which reserve huge shadow areas), so that a file that declares absurd counts fails to
// allocate rather than exhausting the machine.
//
// Caveats: the child is forked from the calling process without a new program: only the
// calling thread exists in it at first, and it uses nothing but the importer, the C and C++
// libraries (threads for the work on large meshes) and the pipe. POSIX systems only.
#ifndef IMPORTSANDBOX_H
#define IMPORTSANDBOX_H

#include "ModelImport.h"

#include <cstdint>
#include <string>
#include <vector>

// An import that runs in the calling process: meshes or a one-line reason.
using InProcessImport = bool (*)(const char* path, const ModelImportSettings& settings,
                                 std::vector<RefSceneMesh>& meshes, std::string& error);

// Runs import on path in a child process within the settings' time limit, its address space
// bounded by ImporterAddressAllowance with bytesPerFileByte; meshes as ImportModelFile gives
// them.
bool ImportInChild(const char* path, const ModelImportSettings& settings, InProcessImport import,
                   unsigned int bytesPerFileByte, std::vector<RefSceneMesh>& meshes,
                   std::string& error);

// The address space the child may add to what it holds when it starts: a floor for the
// importer's and the threads' fixed needs plus bytesPerFileByte for each byte of the model file
// (0: the file's size says nothing, as where the data lies in other files), never more than
// three quarters of the machine's physicalBytes of memory (nor less than the floor).
std::uint64_t ImporterAddressAllowance(std::uint64_t fileBytes, unsigned int bytesPerFileByte,
                                       std::uint64_t physicalBytes);

#endif

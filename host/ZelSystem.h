// The host's system services: environment, temporary directory, files and memory figures.
#ifndef ZELSYSTEM_H
#define ZELSYSTEM_H

// The variable's text, or null when it is not set.
const char* ZelGetEnv(const char* name);
// Non-zero when the variable is set to a non-zero integer value; otherwise defaultValue.
int ZelGetEnvValue(const char* name, int defaultValue);
// The temporary directory, ending with a path separator.
const char* ZelGetTempDirectory();
// Moves a file; returns 1 on success. Moving a file onto its own name leaves it in place.
int ZelRenameFile(const char* from, const char* to);

// Memory figures of the process. The second counter is the number of bytes that can still be
// reserved. Returns 0 on success, non-zero when no figure is available.
int ZelSysFragmentationControl(unsigned long* totalPhysical, unsigned long* availableBytes,
                               unsigned long* totalVirtual, unsigned long* availableVirtual,
                               unsigned long* largestFreeBlock, unsigned long* freeBlocks,
                               unsigned long* usedBlocks, unsigned long* reservedBytes,
                               float* fragmentation);

#endif

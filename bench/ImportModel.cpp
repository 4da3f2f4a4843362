// zelimportmodel: times the reference host's import of a model file against a plain read of the
// same file, and prints a digest of the imported scene.
//
//   zelimportmodel [--in-process] [--repeat N] FILE
//
// Prints one line: read_s (the file read into memory once), import_s (the import into a scene,
// chunks included; best of N), ratio, vm_growth_kib (how far the address space grew during the
// import, useful with --in-process, where the importer runs here), file_bytes and digest (a hash of
// every mesh's vertices, indices and chunks: equal digests mean equal scenes).
#include "refhost/ModelImport.h"
#include "refhost/RefScene.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the whole file into memory; its byte count, or -1.
long long ReadWhole(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return -1;
    std::vector<char> buffer(std::size_t(1) << 20);
    std::string bytes;
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        bytes.append(buffer.data(), n);
    std::fclose(file);
    return static_cast<long long>(bytes.size());
}

// FNV-1a over bytes, continued from hash.
std::uint64_t Fnv(std::uint64_t hash, const void* data, size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

std::uint64_t SceneDigest(const RefScene& scene) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const RefSceneMesh& mesh : scene.Get3DLayer().meshes) {
        hash = Fnv(hash, mesh.vertices.data(), mesh.vertices.size() * sizeof(RefSceneVertex));
        hash = Fnv(hash, mesh.indices.data(), mesh.indices.size() * sizeof(unsigned int));
        for (const RefSceneChunk& chunk : mesh.chunks) {
            const std::uint64_t range[2] = {chunk.firstIndex, chunk.indexCount};
            hash = Fnv(hash, range, sizeof(range));
            hash = Fnv(hash, chunk.minimum, sizeof(chunk.minimum));
            hash = Fnv(hash, chunk.maximum, sizeof(chunk.maximum));
        }
    }
    return hash;
}

// A figure of the kernel's status file of the process ("VmPeak", "VmSize"), in KiB.
long StatusKiB(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kib = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof(line), status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kib = std::atol(line + length + 1);
            break;
        }
    std::fclose(status);
    return kib;
}

} // namespace

int main(int argc, char** argv) {
    bool inProcess = false;
    int repeat = 1;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--in-process") == 0)
            inProcess = true;
        else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: zelimportmodel [--in-process] [--repeat N] FILE\n");
        return 2;
    }
    Clock::time_point start = Clock::now();
    const long long bytes = ReadWhole(path);
    const double readSeconds = SecondsSince(start);
    if (bytes < 0) {
        std::fprintf(stderr, "zelimportmodel: cannot read %s\n", path);
        return 1;
    }
    const long before = StatusKiB("VmSize");
    double best = 0.0;
    std::uint64_t digest = 0;
    for (int run = 0; run < repeat; ++run) {
        ModelImportSettings settings = DefaultModelImportSettings();
        settings.inChildProcess = !inProcess;
        RefScene* scene = new RefScene();
        std::string error;
        start = Clock::now();
        const int meshes = scene->ImportModel(path, settings, nullptr, &error);
        const double seconds = SecondsSince(start);
        if (meshes <= 0) {
            std::fprintf(stderr, "zelimportmodel: %s\n", error.c_str());
            scene->Release();
            return 4;
        }
        if (run == 0 || seconds < best)
            best = seconds;
        digest = SceneDigest(*scene);
        scene->Release();
    }
    std::printf("import read_s=%.3f import_s=%.3f ratio=%.2f vm_growth_kib=%ld file_bytes=%lld "
                "digest=%016llx\n",
                readSeconds, best, readSeconds > 0.0 ? best / readSeconds : 0.0,
                StatusKiB("VmPeak") - before, bytes, static_cast<unsigned long long>(digest));
    return 0;
}

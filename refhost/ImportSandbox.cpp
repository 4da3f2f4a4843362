// The import of a model file in a child process (see ImportSandbox.h).
#include "ImportSandbox.h"

#if defined(__unix__)

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELREF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELREF_SANITIZED 1
#endif
#endif

#include "ModelConversion.h"

namespace {

// --- The child process and its pipe ----------------------------------------------------------
//
// The child sends "ZMI1", a status (0 meshes follow, 1 an error text follows) and a count (of
// meshes, or of the error text's bytes); each mesh as its vertex count, index count and lit
// flag, then its vertices and indices; "ZEND" last.

const char kMagic[4] = {'Z', 'M', 'I', '1'};
const char kEnd[4] = {'Z', 'E', 'N', 'D'};
// Above this count a mesh is taken for garbage: its vertices would not fit the address space.
const std::uint32_t kMaxVertices = std::uint32_t(1) << 31;

// Moves bytes through transfer (one read or write of at most the bytes asked for) until all are
// moved: an interrupted call is made again; false at an error or the end of the pipe.
template <typename Byte, typename Transfer>
bool TransferAll(Byte* p, size_t bytes, Transfer transfer) {
    while (bytes) {
        ssize_t n = transfer(p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// Writes all bytes to fd.
bool WriteAll(int fd, const void* data, size_t bytes) {
    return TransferAll(static_cast<const char*>(data), bytes,
                       [fd](const char* p, size_t n) { return write(fd, p, n); });
}

bool WriteWord(int fd, std::uint32_t value) {
    return WriteAll(fd, &value, sizeof(value));
}

void SendResult(int fd, bool ok, const std::vector<RefSceneMesh>& meshes,
                const std::string& error) {
    if (!WriteAll(fd, kMagic, 4) || !WriteWord(fd, ok ? 0 : 1))
        return;
    if (!ok) {
        if (WriteWord(fd, static_cast<std::uint32_t>(error.size())))
            WriteAll(fd, error.data(), error.size());
        return;
    }
    if (!WriteWord(fd, static_cast<std::uint32_t>(meshes.size())))
        return;
    for (const RefSceneMesh& mesh : meshes) {
        if (!WriteWord(fd, static_cast<std::uint32_t>(mesh.vertices.size())) ||
            !WriteWord(fd, static_cast<std::uint32_t>(mesh.indices.size())) ||
            !WriteWord(fd, mesh.lit ? 1 : 0) ||
            !WriteAll(fd, mesh.vertices.data(), mesh.vertices.size() * sizeof(RefSceneVertex)) ||
            !WriteAll(fd, mesh.indices.data(), mesh.indices.size() * sizeof(unsigned int)))
            return;
    }
    WriteAll(fd, kEnd, 4);
}

// Bounds the child's address space so that absurd counts in a file fail to allocate instead of
// exhausting the machine: what the process has now plus the allowance. The threads of the work
// on large meshes share one heap, so that each does not reserve an area of its own.
void BoundAddressSpace(const char* path, unsigned int bytesPerFileByte) {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
#if !ZELREF_SANITIZED
    struct stat info;
    std::uint64_t fileBytes = stat(path, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const std::uint64_t now = static_cast<std::uint64_t>(pages) * sysconf(_SC_PAGESIZE);
    const std::uint64_t physical = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                                   static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t allowance = ImporterAddressAllowance(fileBytes, bytesPerFileByte, physical);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(now + allowance);
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)path;
    (void)bytesPerFileByte;
#endif
}

// The child's side: quiet, default signal handling, no core files, dies with its parent,
// imports and sends.
[[noreturn]] void RunChild(int fd, pid_t parent, const char* path,
                           const ModelImportSettings& settings, InProcessImport import,
                           unsigned int bytesPerFileByte) {
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (getppid() != parent)
        _exit(1);
    // The parent's handlers (which may remove the parent's files) have no business here.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        std::signal(s, SIG_DFL);
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        close(quiet);
    }
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    BoundAddressSpace(path, bytesPerFileByte);
    std::vector<RefSceneMesh> meshes;
    std::string error;
    bool ok = false;
    try {
        ok = import(path, settings, meshes, error);
    } catch (...) {
        error = "the importer failed (not enough memory?)";
    }
    SendResult(fd, ok, meshes, error);
    close(fd);
    _exit(0);
}

using Clock = std::chrono::steady_clock;

// Reads from the child's pipe until the deadline.
class ChildReader {
public:
    ChildReader(int fd, bool limited, Clock::time_point deadline)
        : _fd(fd), _limited(limited), _deadline(deadline) {}

    bool TimedOut() const { return _timedOut; }

    // Exactly bytes, or false at the end of the pipe, an error or the deadline.
    bool Read(void* data, size_t bytes) {
        return TransferAll(static_cast<char*>(data), bytes, [this](char* p, size_t n) -> ssize_t {
            return Wait() ? read(_fd, p, n) : 0;
        });
    }

    bool ReadWord(std::uint32_t& value) { return Read(&value, sizeof(value)); }

private:
    bool Wait() {
        for (;;) {
            int timeout = -1;
            if (_limited) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - Clock::now());
                if (left.count() <= 0) {
                    _timedOut = true;
                    return false;
                }
                timeout = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
            }
            struct pollfd entry = {_fd, POLLIN, 0};
            int ready = poll(&entry, 1, timeout);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    int _fd;
    bool _limited;
    Clock::time_point _deadline;
    bool _timedOut = false;
};

// One mesh from the pipe; false with the reason when its counts cannot be right or it ends early.
bool ReceiveMesh(ChildReader& reader, RefSceneMesh& mesh, std::string& error) {
    std::uint32_t vertices = 0, indices = 0, lit = 0;
    if (!reader.ReadWord(vertices) || !reader.ReadWord(indices) || !reader.ReadWord(lit))
        return false;
    if (vertices > kMaxVertices || indices % 3 != 0) {
        error = "the importer gave impossible counts";
        return false;
    }
    try {
        mesh.vertices.resize(vertices);
        mesh.indices.resize(indices);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the model";
        return false;
    }
    mesh.lit = lit != 0;
    return reader.Read(mesh.vertices.data(), mesh.vertices.size() * sizeof(RefSceneVertex)) &&
           reader.Read(mesh.indices.data(), mesh.indices.size() * sizeof(unsigned int));
}

// Everything the child sends; false with the reason (empty when the pipe just ended early).
bool Receive(ChildReader& reader, std::vector<RefSceneMesh>& meshes, std::string& error) {
    char magic[4];
    std::uint32_t status = 0, count = 0;
    if (!reader.Read(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !reader.ReadWord(status) ||
        !reader.ReadWord(count))
        return false;
    if (status != 0) {
        std::string text(std::min<std::uint32_t>(count, 400), '\0');
        if (!reader.Read(text.data(), text.size()))
            return false;
        error = OneLine(text.c_str());
        if (error.empty())
            error = "the importer failed";
        return false;
    }
    try {
        meshes.resize(count);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the model";
        return false;
    }
    for (RefSceneMesh& mesh : meshes)
        if (!ReceiveMesh(reader, mesh, error))
            return false;
    char end[4];
    return reader.Read(end, 4) && std::memcmp(end, kEnd, 4) == 0;
}

// Waits for the child's end until the deadline, then kills it; its wait status.
int Reap(pid_t child, bool limited, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 && errno != EINTR)
            return 0;
        if (limited && Clock::now() >= deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        usleep(2000);
    }
}

// The reason of a child that ended without sending its result.
std::string ChildFailure(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        return "the importer crashed on it (signal " + std::to_string(signal) +
               (name ? std::string(", ") + name : std::string()) + ")";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the importer failed on it (exit status " + std::to_string(WEXITSTATUS(status)) +
               ")";
    return "the importer stopped before giving the whole model";
}

std::string LimitText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

} // namespace

bool ImportInChild(const char* path, const ModelImportSettings& settings, InProcessImport import,
                   unsigned int bytesPerFileByte, std::vector<RefSceneMesh>& meshes,
                   std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("cannot start the importer: ") + std::strerror(errno);
        return false;
    }
#if defined(F_SETPIPE_SZ)
    // A large pipe moves a big model in fewer turns of the two processes (the system's most
    // for a user, 1 MiB by default; a smaller pipe when it refuses).
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
#endif
    const bool limited = settings.timeLimitSeconds > 0.0;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline =
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(limited ? settings.timeLimitSeconds : 0.0));
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot start the importer: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        RunChild(fds[1], parent, path, settings, import, bytesPerFileByte);
    }
    close(fds[1]);
    ChildReader reader(fds[0], limited, deadline);
    std::string reason;
    bool ok = Receive(reader, meshes, reason);
    close(fds[0]);
    if (reader.TimedOut())
        kill(child, SIGKILL);
    int status = Reap(child, limited, reader.TimedOut() ? Clock::now() : deadline);
    if (ok)
        return CheckModelMeshes(meshes, error);
    meshes.clear();
    if (reader.TimedOut())
        error = "the import took longer than the time limit of " +
                LimitText(settings.timeLimitSeconds) + " s";
    else if (!reason.empty())
        error = reason;
    else
        error = ChildFailure(status);
    return false;
}

std::uint64_t ImporterAddressAllowance(std::uint64_t fileBytes, unsigned int bytesPerFileByte,
                                       std::uint64_t physicalBytes) {
    const std::uint64_t floor = std::uint64_t(1) << 30;
    const std::uint64_t most = std::max(floor, physicalBytes / 4 * 3);
    if (bytesPerFileByte == 0)
        return most;
    if (fileBytes > (most - floor) / bytesPerFileByte)
        return most;
    return floor + fileBytes * bytesPerFileByte;
}

#endif

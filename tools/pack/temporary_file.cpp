#include "pack/temporary_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace sontra52::tools {
namespace {

// The names a signal handler may have to remove. The handler may only call
// async-signal-safe functions, so the names live in fixed storage, each
// slot free (0), being filled (1) or holding a live temporary (2).
constexpr int kSlots = 2048;
constexpr size_t kPathBytes = 4096;
std::atomic<int> gSlotState[kSlots];
char gSlotPath[kSlots][kPathBytes];
std::once_flag gHandlersInstalled;
std::atomic<int> gCommitting{0};

// Read before main, while no other thread can create a file meanwhile.
mode_t ReadUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
const mode_t gUmask = ReadUmask();

void RemoveLiveTemporaries(int signal) {
    // A set being renamed on another thread is finished first.
    while (gCommitting.load(std::memory_order_acquire) > 0) {
    }
    for (int i = 0; i < kSlots; ++i) {
        if (gSlotState[i].load(std::memory_order_acquire) == 2) unlink(gSlotPath[i]);
    }
    // Then die of the same signal, so the parent sees how the command ended.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void InstallHandlers() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;  // started under nohup: stay immune
        struct sigaction action {};
        action.sa_handler = RemoveLiveTemporaries;
        sigfillset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

int Register(const std::string& path) {
    std::call_once(gHandlersInstalled, InstallHandlers);
    if (path.size() >= kPathBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (gSlotState[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(gSlotPath[i], path.c_str(), path.size() + 1);
            gSlotState[i].store(2, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

}  // namespace

std::string WriteFailure(const std::string& path, int cause) {
    return "cannot write " + path + ": " + std::strerror(cause);
}

bool CreateTemporary(const std::string& target, Temporary* temporary, std::string* error) {
    *temporary = Temporary{};
    const std::filesystem::path path(target);
    std::string name = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // No signal between creating the file and listing it for removal.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const int fd = mkstemp(name.data());
    const int cause = errno;
    const int slot = fd >= 0 ? Register(name) : -1;
    if (fd >= 0 && slot < 0) {
        close(fd);
        unlink(name.c_str());
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        *error = WriteFailure(target, cause);
        return false;
    }
    if (slot < 0) {
        *error = "cannot write " + target + ": too many files open for writing at once";
        return false;
    }
    // mkstemp makes the file private; an output gets the mode a plain create
    // would give it, and a replaced file keeps its own.
    struct stat existing {};
    const bool replaces = stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    fchmod(fd, replaces ? existing.st_mode & 07777 : 0666 & ~gUmask);
    temporary->path = name;
    temporary->fd = fd;
    temporary->slot = slot;
    return true;
}

void ForgetTemporary(Temporary* temporary) {
    if (temporary->slot >= 0) gSlotState[temporary->slot].store(0, std::memory_order_release);
    temporary->slot = -1;
}

void DiscardTemporary(Temporary* temporary) {
    if (temporary->fd >= 0) close(temporary->fd);
    temporary->fd = -1;
    if (!temporary->path.empty()) unlink(temporary->path.c_str());
    ForgetTemporary(temporary);
    temporary->path.clear();
}

CommitSection::CommitSection() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
    gCommitting.fetch_add(1, std::memory_order_acq_rel);
}

CommitSection::~CommitSection() {
    gCommitting.fetch_sub(1, std::memory_order_acq_rel);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void SyncDirectoryOf(const std::string& path) {
    std::string directory = std::filesystem::path(path).parent_path().string();
    if (directory.empty()) directory = ".";
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace sontra52::tools

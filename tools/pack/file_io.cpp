/*
 * Reads whole files into memory, replaces files in one step, follows symbolic links to their end
 * and locks a directory for as long as an object lives. Failures come back as false with a message
 * in *error. The write path keeps a fixed order: fill the temporary, sync it, close it, rename it,
 * then sync the directory. A caller that updates a file in place resolves its links first, locks
 * the directory of the result, and only then reads and rewrites it.
 */
#include "pack/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pack/temporary_file.h"

namespace sontra52::tools {
namespace {

std::string ReadFailure(const std::string& path, int cause) {
    return "cannot read " + path + ": " + std::strerror(cause);
}

// Links followed before a chain counts as a loop, as the kernel counts.
constexpr int kMaxLinks = 40;

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = ReadFailure(path, errno);
        return false;
    }
    struct stat info {};
    // open() accepts a directory for reading, so one is caught here and reported as EISDIR. The
    // cause is saved before close(), which may change errno.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int cause = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(fd);
        *error = ReadFailure(path, cause);
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    // Reads until read() returns 0 rather than relying on st_size, so input without a known size
    // works too. A failure midway leaves the part already read in *bytes.
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int cause = errno;
            close(fd);
            *error = ReadFailure(path, cause);
            return false;
        }
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    close(fd);
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    Temporary temporary;
    if (!CreateTemporary(path, &temporary, error)) return false;
    size_t done = 0;
    int cause = 0;
    while (done < bytes.size() && cause == 0) {
        const ssize_t wrote = write(temporary.fd, bytes.data() + done, bytes.size() - done);
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno != EINTR) {
            cause = errno;
        }
    }
    // The data must be on disk before the rename, or a crash could leave path naming an incomplete
    // file.
    if (cause == 0 && fsync(temporary.fd) != 0) cause = errno;
    if (close(temporary.fd) != 0 && cause == 0) cause = errno;
    temporary.fd = -1;
    if (cause == 0) {
        const CommitSection section;
        if (std::rename(temporary.path.c_str(), path.c_str()) != 0) {
            cause = errno;
        } else {
            ForgetTemporary(&temporary);
        }
    }
    if (cause != 0) {
        DiscardTemporary(&temporary);
        *error = WriteFailure(path, cause);
        return false;
    }
    SyncDirectoryOf(path);
    return true;
}

bool ResolveLinks(const std::string& path, std::string* resolved, std::string* error) {
    std::filesystem::path current = path;
    // Up to 40 links are followed: the last round, with links at 40, can still accept a plain file
    // but not another link.
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *resolved = current.string();
            return true;
        }
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) {
            *error = "cannot follow the link " + path + ": " + ec.message();
            return false;
        }
        // A relative target counts from the link's own directory: a/b pointing to ../c becomes
        // a/../c.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    *error = "cannot follow the link " + path + ": " + std::strerror(ELOOP);
    return false;
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
}

bool DirectoryLock::Lock(const std::string& path, std::string* error) {
    std::string directory = std::filesystem::path(path).parent_path().string();
    // A bare name such as x.pack has no parent path, and open() would fail on an empty one.
    if (directory.empty()) directory = ".";
    fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int cause = errno;
    if (fd_ >= 0) {
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            cause = errno;
            close(fd_);
            fd_ = -1;
            break;
        }
    }
    if (fd_ < 0) {
        *error = "cannot lock the directory of " + path + ": " + std::strerror(cause);
        return false;
    }
    return true;
}

}  // namespace sontra52::tools

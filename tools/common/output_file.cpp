/*
 * Carries output from an open temporary to its final name. OpenOutput creates the temporary and a
 * stream on it, the caller writes to that stream, and a commit or an abort ends it; CommitOutput
 * takes the same path as CommitOutputs with a set of one. The stream owns the descriptor once
 * fdopen succeeds, so temporary.fd is set to -1 after fclose. The directory functions stand apart:
 * EnsureDirectory reports what it made so that RemoveEmptyDirectories can take it away again.
 */
#include "common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sontra52::tools {
namespace {

// Writes what the stream buffers and syncs it; errno tells why on failure.
bool FlushAndClose(OutputFile* output) {
    // The error flag keeps no errno from the write that set it, so EIO is reported in its place.
    bool ok = std::ferror(output->file) == 0;
    int cause = ok ? 0 : EIO;
    if (ok && (std::fflush(output->file) != 0 || fsync(fileno(output->file)) != 0)) {
        ok = false;
        cause = errno;
    }
    if (std::fclose(output->file) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    output->file = nullptr;
    output->temporary.fd = -1;  // closed with the stream
    // Restored last, because fclose may have changed it and the caller builds its message from it.
    errno = cause;
    return ok;
}

// A hard link to the previous file, under a fresh hidden name beside it:
// link() never replaces or follows anything at the new name.
bool KeepPrevious(const std::string& target, std::string* backup) {
    // Shared by all calls in the process; with the process id it keeps the names apart, and a
    // leftover of the same name costs one more attempt.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path path(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            (path.parent_path() / ("." + path.filename().string() + ".old-" + std::to_string(getpid()) + "-" +
                                   std::to_string(counter.fetch_add(1))))
                .string();
        if (link(target.c_str(), name.c_str()) == 0) {
            *backup = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace

bool OpenOutput(const std::string& path, OutputFile* output, std::string* error) {
    *output = OutputFile{};
    // stat follows symbolic links, so a link to a directory is refused too.
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        *error = WriteFailure(path, EISDIR);
        return false;
    }
    if (!CreateTemporary(path, &output->temporary, error)) return false;
    output->file = fdopen(output->temporary.fd, "wb");
    if (output->file == nullptr) {
        *error = WriteFailure(path, errno);
        DiscardTemporary(&output->temporary);
        return false;
    }
    output->path = path;
    return true;
}

bool CommitOutput(OutputFile* output, std::string* error) {
    std::vector<OutputFile> one(1);
    // Swapped rather than copied so that one owner holds the stream, and swapped back so the
    // caller sees the closed state.
    std::swap(one[0], *output);
    const bool ok = CommitOutputs(&one, error);
    std::swap(one[0], *output);
    return ok;
}

void AbortOutput(OutputFile* output) {
    if (output->file != nullptr) {
        std::fclose(output->file);
        output->temporary.fd = -1;
    }
    output->file = nullptr;
    DiscardTemporary(&output->temporary);
}

bool CommitOutputs(std::vector<OutputFile>* outputs, std::string* error) {
    // 1. Every file complete on the disk, before any target changes.
    for (OutputFile& output : *outputs) {
        if (output.file == nullptr) {
            *error = "internal error: " + output.path + " was not open";
            AbortOutputs(outputs);
            return false;
        }
        if (!FlushAndClose(&output)) {
            *error = WriteFailure(output.path, errno);
            AbortOutputs(outputs);
            return false;
        }
    }
    // 2. The renames, each target's previous file kept until all are done.
    const CommitSection section;
    std::vector<std::string> previous(outputs->size());
    std::vector<bool> existed(outputs->size(), false);
    // Also the index of the output that failed: with three outputs and a failing third rename it
    // stays 2, and outputs 0 and 1 are rolled back.
    size_t renamed = 0;
    int cause = 0;
    for (; renamed < outputs->size(); ++renamed) {
        OutputFile& output = (*outputs)[renamed];
        struct stat existing {};
        // lstat looks at the name itself, so a dangling link counts as existing.
        existed[renamed] = lstat(output.path.c_str(), &existing) == 0;
        // A file system without hard links (FAT) cannot keep the previous
        // file; the set is then still renamed, only not undone.
        if (existed[renamed] && !S_ISDIR(existing.st_mode) && !KeepPrevious(output.path, &previous[renamed]) &&
            errno != EPERM && errno != ENOTSUP && errno != EXDEV && errno != EMLINK) {
            cause = errno;
            break;
        }
        if (std::rename(output.temporary.path.c_str(), output.path.c_str()) != 0) {
            cause = errno;
            // This target was not touched, so its extra link is dropped; the rollback below
            // handles only the ones before it.
            if (!previous[renamed].empty()) unlink(previous[renamed].c_str());
            previous[renamed].clear();
            break;
        }
        ForgetTemporary(&output.temporary);
        output.temporary.path.clear();
    }
    if (renamed < outputs->size()) {
        *error = WriteFailure((*outputs)[renamed].path, cause);
        // Back to the previous set: restore or remove what this run renamed.
        for (size_t k = 0; k < renamed; ++k) {
            const std::string& target = (*outputs)[k].path;
            // With a backup, the old file is renamed over the new one. A target that existed but
            // could not be linked takes neither branch and keeps its new content.
            if (!previous[k].empty()) {
                std::rename(previous[k].c_str(), target.c_str());
            } else if (!existed[k]) {
                unlink(target.c_str());
            }
        }
        AbortOutputs(outputs);
        return false;
    }
    for (const std::string& backup : previous) {
        if (!backup.empty()) unlink(backup.c_str());
    }
    if (!outputs->empty()) SyncDirectoryOf(outputs->front().path);
    return true;
}

void AbortOutputs(std::vector<OutputFile>* outputs) {
    for (OutputFile& output : *outputs) AbortOutput(&output);
}

bool EnsureDirectory(const std::string& path, std::string* error, std::vector<std::string>* created) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    // The missing directories, innermost first, so a caller can remove them again.
    std::vector<std::string> missing;
    // An absolute path ends at the root, which is its own parent; a relative one ends at the empty
    // path. For out/a/b with only out present, missing becomes out/a/b, out/a.
    for (std::filesystem::path p = path; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p.string());
        if (p == p.parent_path()) break;
    }
    std::filesystem::create_directories(path, ec);
    if (ec || !std::filesystem::is_directory(path)) {
        *error = "cannot create the directory " + path + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    if (created != nullptr) created->insert(created->end(), missing.rbegin(), missing.rend());
    return true;
}

void RemoveEmptyDirectories(const std::vector<std::string>& created) {
    // Removing the inner directory first is what can leave the outer one empty.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        std::error_code ec;
        if (std::filesystem::is_empty(*it, ec)) std::filesystem::remove(*it, ec);
    }
}

}  // namespace sontra52::tools

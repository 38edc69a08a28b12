// Whole-file reads and atomic whole-file writes for the toolkit's outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sontra52::tools {

// On failure *error is "cannot read PATH: cause" (a directory included).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// Writes an exclusive hidden temporary beside path, syncs it and renames it
// over path, so readers never see half a file and a planted name is never
// followed. A symbolic link at path is replaced, its target left alone.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// The file a chain of symbolic links at path ends in (path itself when it is
// no link, or when nothing exists there).
bool ResolveLinks(const std::string& path, std::string* resolved, std::string* error);

// Holds an advisory lock on the directory that holds path, so two commands
// that read, change and rewrite a file there take turns.
class DirectoryLock {
public:
    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    bool Lock(const std::string& path, std::string* error);

private:
    int fd_ = -1;
};

}  // namespace sontra52::tools

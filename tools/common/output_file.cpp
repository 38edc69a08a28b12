#include "common/output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sontra52::tools {

bool OpenOutput(const std::string& path, OutputFile* output, std::string* error) {
    *output = OutputFile{};
    const std::filesystem::path target(path);
    std::filesystem::path temp = target.parent_path() / ("." + target.filename().string() + ".XXXXXX");
    std::string pattern = temp.string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; outputs are ordinary files.
    fchmod(fd, 0644);
    output->file = fdopen(fd, "wb");
    if (output->file == nullptr) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        close(fd);
        unlink(pattern.c_str());
        return false;
    }
    output->path = path;
    output->tempPath = pattern;
    return true;
}

bool CommitOutput(OutputFile* output, std::string* error) {
    if (output->file == nullptr) {
        *error = "internal error: " + output->path + " was not open";
        return false;
    }
    const bool written = std::ferror(output->file) == 0;
    const bool closed = std::fclose(output->file) == 0;
    output->file = nullptr;
    if (!written || !closed) {
        *error = "cannot write " + output->path + ": " + std::strerror(errno);
        unlink(output->tempPath.c_str());
        return false;
    }
    if (std::rename(output->tempPath.c_str(), output->path.c_str()) != 0) {
        *error = "cannot write " + output->path + ": " + std::strerror(errno);
        unlink(output->tempPath.c_str());
        return false;
    }
    return true;
}

void AbortOutput(OutputFile* output) {
    if (output->file != nullptr) std::fclose(output->file);
    output->file = nullptr;
    if (!output->tempPath.empty()) unlink(output->tempPath.c_str());
    output->tempPath.clear();
}

bool CommitOutputs(std::vector<OutputFile>* outputs, std::string* error) {
    for (size_t i = 0; i < outputs->size(); ++i) {
        if (!CommitOutput(&(*outputs)[i], error)) {
            for (size_t j = i + 1; j < outputs->size(); ++j) AbortOutput(&(*outputs)[j]);
            return false;
        }
    }
    return true;
}

void AbortOutputs(std::vector<OutputFile>* outputs) {
    for (OutputFile& output : *outputs) AbortOutput(&output);
}

bool EnsureDirectory(const std::string& path, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    std::filesystem::create_directories(path, ec);
    if (ec || !std::filesystem::is_directory(path)) {
        *error = "cannot create the directory " + path + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    return true;
}

}  // namespace sontra52::tools

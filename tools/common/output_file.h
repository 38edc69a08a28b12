// Output files that appear only when complete: each is written to a hidden
// temporary file in its target directory and renamed over the target at the
// end, so a failed or interrupted run leaves nothing half-written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace sontra52::tools {

struct OutputFile {
    std::string path;      // where the file appears on commit
    std::string tempPath;  // where it is written meanwhile
    std::FILE* file = nullptr;
};

bool OpenOutput(const std::string& path, OutputFile* output, std::string* error);
// Closes (checking every write) and renames; on failure the temporary is gone.
bool CommitOutput(OutputFile* output, std::string* error);
// Closes and removes the temporary; harmless on a file never opened.
void AbortOutput(OutputFile* output);

// Commits all or, after the first failure, aborts the rest.
bool CommitOutputs(std::vector<OutputFile>* outputs, std::string* error);
void AbortOutputs(std::vector<OutputFile>* outputs);

// Creates the directory and its parents when missing.
bool EnsureDirectory(const std::string& path, std::string* error);

}  // namespace sontra52::tools

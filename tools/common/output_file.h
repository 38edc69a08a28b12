// Output files that appear only when complete: each is written to a hidden
// temporary file in its target directory and renamed over the target at the
// end, so a failed or interrupted run leaves nothing half-written. A set of
// outputs (the planes and proof of one page) appears all together or not at
// all: a failure part-way through the renames puts the previous files back.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pack/temporary_file.h"

namespace sontra52::tools {

struct OutputFile {
    std::string path;  // where the file appears on commit
    Temporary temporary;
    std::FILE* file = nullptr;  // writes to the temporary
};

// Refuses at once a target that cannot be replaced by a file (a directory).
bool OpenOutput(const std::string& path, OutputFile* output, std::string* error);
// Flushes, syncs and closes (checking every write) and renames; on failure
// the temporary is gone and *error names the target and the cause.
bool CommitOutput(OutputFile* output, std::string* error);
// Closes and removes the temporary; harmless on a file never opened.
void AbortOutput(OutputFile* output);

// All or nothing: every output is written to the disk before the first
// rename; if a rename fails, the targets renamed so far get their previous
// content back (or are removed when they did not exist before).
bool CommitOutputs(std::vector<OutputFile>* outputs, std::string* error);
void AbortOutputs(std::vector<OutputFile>* outputs);

// Creates the directory and its parents when missing; *created (if given)
// holds the directories this call made, outermost first.
bool EnsureDirectory(const std::string& path, std::string* error, std::vector<std::string>* created = nullptr);
// Removes those of the directories that are empty, innermost first, so a
// failed run leaves no empty folder behind.
void RemoveEmptyDirectories(const std::vector<std::string>& created);

}  // namespace sontra52::tools

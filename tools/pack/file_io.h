// Whole-file reads and atomic whole-file writes for the toolkit's outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sontra52::tools {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// Writes PATH.tmp-<pid> and renames it over path, so readers never see half a file.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace sontra52::tools

// Well-formed blocks and instances for the fuzz targets, so each target can
// fuzz one block while the others are known to be good.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sontra52.h"

namespace sontra52::fuzzing {

constexpr int32_t kTableId = 1;
constexpr int32_t kIdListId = 2;
constexpr int32_t kLineWidth = 96;

PrintMode Mode(int32_t halftoneMethod, int32_t inkSet, int32_t xResolution = 720, int32_t yResolution = 720);
ColorSettings NeutralSettings();

// An index whose one record matches settings and mode and names kTableId and kIdListId.
std::string MatchingIndex(const PrintMode& mode);
// A 5-point colour table of the given channel count; densityLow is also the
// dot-size class that the halftone side requires (250, 350 or 500).
std::vector<uint8_t> SmallTable(int channels, int16_t densityLow = 250);
// Grid id 3, matrix id 4 for every resolution class.
std::vector<uint8_t> IdList();
std::vector<uint8_t> Grid32();
// A W x H matrix holding a permutation of 0 .. W x H - 1.
std::vector<uint8_t> Matrix(int width, int height);

// Runs CmNew with the index and SmallTable(channels); null when that fails.
CmInstance* MatchedInstance(const ColorSettings& settings, const PrintMode& mode, int channels,
                            int16_t densityLow = 250);

// Reads every byte so the sanitizers see uninitialised or freed memory.
void Touch(const void* data, size_t size);

}  // namespace sontra52::fuzzing

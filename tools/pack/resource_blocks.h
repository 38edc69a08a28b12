// Readers and checks of the halftone and calibration blocks, by the rules the
// library applies when it takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/sontra52_blocks.h"

namespace sontra52::tools {

using blocks::kCalibrationLevelHigh;
using blocks::kCalibrationLevelLow;
using blocks::kGridBreakpoints;
using blocks::kMatrixCellLimit;
using blocks::kMaxCalibrationChannels;
using blocks::kMaxListedIds;

// Up to 15 ids ended by 0xFFFF.
bool DecodeIdList(const std::vector<uint8_t>& block, std::vector<int32_t>* ids, std::string* error);
// Count 32, then 32 breakpoints from 0 to 255, strictly increasing.
bool DecodeGrid(const std::vector<uint8_t>& block, std::vector<uint8_t>* breakpoints, std::string* error);

struct DitherMatrix {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> values;
};
// W a power of two, at most 42,107 cells, and exactly 4 + 2 x cells bytes.
bool DecodeMatrix(const std::vector<uint8_t>& block, DitherMatrix* matrix, std::string* error);
// Whether the values are 0 .. cells - 1, each once.
bool IsPermutation(const DitherMatrix& matrix);

struct CalibrationHeader {
    uint8_t code = 0;
    std::vector<uint8_t> levels;
};
// Magic "CW:", code, levels in 30..70, then 254 255. The channel count is
// what the header itself implies (the levels before the 254).
bool DecodeCalibrationHeader(const std::vector<uint8_t>& block, CalibrationHeader* header, std::string* error);
// Records of a code and `channels` rows below `channels`, each ended by 254;
// 255 ends the block.
bool CheckRowMap(const std::vector<uint8_t>& block, size_t channels, std::string* error);
// 21 curves of 256 bytes.
bool CheckCurveSet(const std::vector<uint8_t>& block, std::string* error);

// ResourceTable entries: gamma (int32 LE, 0 or 100..300), curve table (768
// bytes), channel table (1,024 bytes).
using blocks::kChannelTableSize;
using blocks::kCurveTableSize;
bool CheckGamma(const std::vector<uint8_t>& block, std::string* error);
bool CheckFixedLength(const std::vector<uint8_t>& block, size_t length, const char* what, std::string* error);

// The check of a ResourceTable entry by its id (1, 256, 257, 512; any other id
// passes, the library never looks it up). The library reads these blocks
// without a length, so none may go into a ResourceTable unchecked.
bool CheckTableBlock(int32_t id, const std::vector<uint8_t>& block, std::string* error);

}  // namespace sontra52::tools

// The colour-table block: a big-endian header, three axes, the grid nodes,
// the gray column and the gray override.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/sontra52_blocks.h"

namespace sontra52::tools {

struct ColorTable {
    uint8_t kind = 0;  // 50 enables the gray override
    uint8_t type = 1;  // 1 and 3 get the gray-column rewrite, 3 also the black curve
    uint8_t dominantTrim[3] = {0, 0, 0};
    int8_t pairShift[3] = {0, 0, 0};
    int8_t saturationBoost = 0;
    int8_t pairTrim[3] = {0, 0, 0};
    int16_t densityLow = 100;  // also the dot-size class 250, 350 or 500
    int16_t densityHigh = 100;
    int16_t reserved[3] = {0, 0, 0};
    int16_t levels[4] = {0, 0, 0, 0};
    int channels = 1;
    std::vector<uint8_t> axis;          // N positions, the same on all three axes
    std::vector<uint8_t> nodes;         // N^3 x channels, axis 0 slowest
    std::vector<uint8_t> grayColumn;    // N black amounts
    std::vector<uint8_t> grayOverride;  // N x channels
};

inline constexpr int kMaxTablePoints = blocks::kMaxGridPoints;
using blocks::kColorTableHeaderSize;
using blocks::kMaxTableChannels;

std::vector<uint8_t> EncodeColorTable(const ColorTable& table);

// Reads and checks a block as the library does: equal point counts of 2..32,
// 1..6 channels, axes from 0 to 255 strictly increasing on all three axes,
// and a length that holds every part (any bytes beyond are reported too).
bool DecodeColorTable(const std::vector<uint8_t>& block, ColorTable* table, std::string* error);

// Node (j, j, j) of the gray axis.
const uint8_t* GrayNode(const ColorTable& table, int j);

}  // namespace sontra52::tools

// Blue-noise dither matrices by the void-and-cluster method (Ulichney 1993).
#pragma once

#include <cstdint>
#include <vector>

namespace sontra52::tools {

struct BlueNoiseDesign {
    int width = 64;   // a power of two: the engines address columns with AND (width - 1)
    int height = 64;  // 1..256
    uint64_t seed = 1;
    // Horizontal dots per vertical dot spacing: 2 for printers whose
    // horizontal resolution is twice the vertical one, so that the dots are
    // spread evenly on paper rather than on the dot grid.
    int aspect = 1;
};

// Ranks 0 .. width x height - 1, each once, row by row: a pixel gets a dot
// when its rank is below the dot count of its level.
std::vector<uint16_t> VoidAndClusterRanks(const BlueNoiseDesign& design);

// The dither-matrix block: byte 0 W (256 stored as 255), byte 1 H (likewise),
// two unused bytes, then the values as little-endian 16-bit words.
std::vector<uint8_t> EncodeMatrixBlock(int width, int height, const std::vector<uint16_t>& values);

}  // namespace sontra52::tools

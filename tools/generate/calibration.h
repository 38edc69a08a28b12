// Sample calibration blocks for a printer of `channels` inks.
#pragma once

#include <cstdint>
#include <vector>

namespace sontra52::tools {

inline constexpr int kCurveCount = 21;  // curve 10 is the identity

// 'C','W',':', code, one level per channel, 254, 255.
std::vector<uint8_t> EncodeCalibrationHeader(uint8_t code, const std::vector<uint8_t>& levels);

// One row-map record: a code and the curve row of each channel.
struct RowMapRecord {
    uint8_t code = 0;
    std::vector<uint8_t> rows;
};
// Records of code, rows, 254; the byte 255 ends the block.
std::vector<uint8_t> EncodeRowMap(const std::vector<RowMapRecord>& records);

// 21 curves of 256 bytes. Curve k moves level b by (10 - k) x 4% of
// b (255 - b) / 255: curves below 10 add ink, above 10 take ink away, and
// every curve keeps 0 and 255 and stays monotone.
std::vector<uint8_t> BuildCurveSet();

}  // namespace sontra52::tools

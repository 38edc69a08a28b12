/*
 * Writes the calibration blocks byte by byte, with 254 closing a record and 255 closing the block,
 * and computes the curve set in integer arithmetic alone.
 */
#include "generate/calibration.h"

namespace sontra52::tools {

std::vector<uint8_t> EncodeCalibrationHeader(uint8_t code, const std::vector<uint8_t>& levels) {
    std::vector<uint8_t> block;
    block.reserve(levels.size() + 6);
    for (uint8_t byte : {uint8_t{'C'}, uint8_t{'W'}, uint8_t{':'}, code}) block.push_back(byte);
    for (uint8_t level : levels) block.push_back(level);
    block.push_back(254);
    block.push_back(255);
    return block;
}

std::vector<uint8_t> EncodeRowMap(const std::vector<RowMapRecord>& records) {
    std::vector<uint8_t> block;
    for (const RowMapRecord& record : records) {
        block.push_back(record.code);
        for (uint8_t row : record.rows) block.push_back(row);
        block.push_back(254);
    }
    block.push_back(255);
    return block;
}

std::vector<uint8_t> BuildCurveSet() {
    std::vector<uint8_t> curves;
    curves.reserve(kCurveCount * 256);
    for (int k = 0; k < kCurveCount; ++k) {
        for (int b = 0; b < 256; ++b) {
            // Percent-of-parabola shift, rounded to nearest (halves away from zero).
            const int numerator = (10 - k) * 4 * b * (255 - b);
            // Division truncates toward zero, so negative values are negated first to round like
            // positive ones. Level 128 gives 650240 on curve 0, a shift of 25, hence 153; curve 20
            // mirrors it to 103.
            const int shift = numerator >= 0 ? (numerator + 12750) / 25500 : -((-numerator + 12750) / 25500);
            // The shift is at most 40% of b (255 - b) / 255, so the sum stays within 0..255.
            curves.push_back(static_cast<uint8_t>(b + shift));
        }
    }
    return curves;
}

}  // namespace sontra52::tools

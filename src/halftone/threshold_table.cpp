#include "halftone/threshold_table.h"

namespace sontra52 {
namespace {

void BuildFixedInkSetThresholds(int32_t t[kThresholdEntries]) {
    t[0] = 64;
    t[1] = 37;
    t[2] = 41;
    for (int32_t k = 0; k <= 13; ++k) t[3 + k] = (9 + 3 * k) / 4 + 45;
    for (int32_t k = 0; k <= 238; ++k) t[17 + k] = (((24800 * k - 74400) / 110) + 80) / 400 + 67;
    for (int32_t i = 256; i < kThresholdEntries; ++i) t[i] = t[255];
}

void BuildDensityThresholds(const int16_t dotValue[256], int32_t t[kThresholdEntries]) {
    for (int32_t k = 0; k <= 253; ++k) t[1 + k] = (130 + 2 * k) / 3;
    // The ends of the ramp are bent so light and dark levels start dots earlier.
    for (int32_t k = 0; k <= 8; ++k) {
        t[1 + k] = (29 * (k + 1)) / 10 + 20;
        t[254 - k] = 255 - t[1 + k];
    }
    // Scaled by the level's dot value relative to a full-scale dot, plus a
    // small bias that fades with the level.
    for (int32_t k = 0; k <= 253; ++k) {
        t[1 + k] = (((dotValue[1 + k] - 255) / 3 + 255) * t[1 + k]) / 255 + (2540 - 20 * k) / 128;
    }
    t[0] = 128;
    t[255] = 128;
    for (int32_t i = 256; i < kThresholdEntries; ++i) t[i] = 0;
}

}  // namespace

void BuildThresholdTable(int32_t inkSet, const int16_t dotValue[256], int32_t out[kThresholdEntries]) {
    if (inkSet == 3) {
        BuildFixedInkSetThresholds(out);
    } else {
        BuildDensityThresholds(dotValue, out);
    }
}

}  // namespace sontra52

/*
 * Fills 256-entry tables by level: dot values first, then the cell counts that divide by them,
 * which can finally be remapped through a level table.
 */
#include "halftone/dot_tables.h"

#include "sontra52.h"

namespace sontra52 {

int32_t BuildDotValueTable(int32_t inkSet, int32_t densityLow, int32_t densityHigh, int16_t out[256]) {
    const int64_t b = inkSet == 3 ? 100 : densityLow;
    const int64_t c = inkSet == 3 ? 100 : densityHigh;
    // 64-bit so that no density pair a host hands over can overflow.
    for (int64_t i = 0; i < 256; ++i) {
        // For ink set 3 the first term is 1 / 255 = 0, so every entry is 255.
        const int64_t d = ((((255 - i) * (255 - i) * (b - c) + 1) / 255) + 255 * c) / 100;
        if (d < 1 || d > INT16_MAX) return SONTRA52_ERR_SEQUENCE;
        out[i] = static_cast<int16_t>(d);
    }
    return SONTRA52_OK;
}

// Adding 80 before dividing by 200 rounds up from a fraction of 0.6.
void BuildDotCountTable(const int16_t dotValue[256], int32_t cells, int32_t out[256]) {
    for (int32_t i = 0; i < 256; ++i) out[i] = ((200 * cells * i) / dotValue[i] + 80) / 200;
}

void ComposeDotCounts(int32_t counts[256], const int16_t levels[256], int32_t scratch[256]) {
    for (int32_t j = 0; j < 256; ++j) scratch[j] = counts[j];
    for (int32_t j = 0; j < 256; ++j) counts[j] = scratch[static_cast<uint8_t>(levels[j])];
}

}  // namespace sontra52

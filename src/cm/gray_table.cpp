#include "cm/gray_table.h"

#include "cm/convert_grid.h"
#include "cm/density_curve.h"

namespace sontra52 {
namespace {

constexpr uint32_t kLevels = 256;
constexpr uint32_t kSetupPixelSize = 4;  // byte 0 unused, then the three inputs

}  // namespace

int32_t ApplyDensityCurve(CmInstance* instance) {
    CmLut* lut = instance->lut;
    uint8_t curve[kLevels];
    for (uint32_t v = 0; v < kLevels; ++v) {
        curve[v] = DensityScaled(static_cast<int32_t>(v), lut->densityLow, lut->densityHigh);
    }
    const uint32_t size = static_cast<uint32_t>(lut->points0) * static_cast<uint32_t>(lut->points1) *
                          static_cast<uint32_t>(lut->points2) * static_cast<uint32_t>(lut->channels);
    for (uint32_t k = 0; k < size; ++k) lut->table[k] = curve[lut->table[k]];
    return 0;
}

int32_t BuildGrayToBlack(CmInstance* instance) {
    CmLut* lut = instance->lut;
    // The setup layout (four-byte pixels, inputs at 1, 2, 3) is in force here.
    uint8_t source[kLevels * kSetupPixelSize] = {};
    for (uint32_t i = 0; i < kLevels; ++i) {
        source[i * kSetupPixelSize + 1] = source[i * kSetupPixelSize + 2] = source[i * kSetupPixelSize + 3] =
            static_cast<uint8_t>(i);
    }
    uint8_t inks[kLevels * kMaxTableChannels];
    const int32_t rc = ConvertGrid(instance, kLevels, source, inks);
    if (rc != 0) return rc;

    // The paper value stays reserved for white: no other level may claim it.
    const uint32_t channels = static_cast<uint32_t>(lut->channels);
    const uint8_t paper = lut->tableType == 0 ? 255 : 0;
    const uint8_t nearPaper = lut->tableType == 0 ? 254 : 1;
    for (uint32_t i = 0; i < kLevels; ++i) {
        const uint8_t black = inks[i * channels + channels - 1];
        lut->grayToBlack[i] = (i != kLevels - 1 && black == paper) ? nearPaper : black;
    }
    return 0;
}

}  // namespace sontra52

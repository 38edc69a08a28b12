#include "cm/bake.h"

#include <cstring>

#include "cm/convert_grid.h"
#include "enhance/color_balance.h"
#include "enhance/enhance_pass.h"
#include "enhance/tone_curves.h"

namespace sontra52 {
namespace {

constexpr int32_t kMaxBoostedSaturation = 50;

// The colour mode whose tables expect the ink balance and saturation boost,
// unless the user asked for no colour adjustment.
bool WantsBalance(const ColorSettings& settings) { return settings.colorMode == 2 && settings.colorAdjust == 0; }

// The loader's limits, checked again because the row buffers below are sized
// by them; a grid needs two positions per axis to have a cell.
bool GridFits(const CmLut& lut) {
    const int32_t points[3] = {lut.points0, lut.points1, lut.points2};
    for (int32_t n : points) {
        if (n < 2 || n > kMaxGridPoints) return false;
    }
    return lut.channels >= 1 && lut.channels <= kMaxTableChannels && lut.table != nullptr;
}

// Balance works in ink terms: an ink amount is 255 minus the light level.
void BalancePixel(const CmInstance& cm, uint8_t* pixel) {
    int32_t c = 255 - pixel[1];
    int32_t m = 255 - pixel[2];
    int32_t y = 255 - pixel[3];
    TrimDominantInk(&c, &m, &y, cm.dominantTrim[0], cm.dominantTrim[1], cm.dominantTrim[2]);
    TrimInkPair(&c, &m, &y, cm.pairTrim[0], cm.pairTrim[1], cm.pairTrim[2]);
    ShiftInkPair(&c, &m, &y, cm.pairShift[0], cm.pairShift[1], cm.pairShift[2]);  // leaves 0..255
    pixel[1] = static_cast<uint8_t>(255 - c);
    pixel[2] = static_cast<uint8_t>(255 - m);
    pixel[3] = static_cast<uint8_t>(255 - y);
}

}  // namespace

int32_t BakeEnhancements(CmInstance* instance) {
    CmLut& lut = *instance->lut;
    if (!GridFits(lut)) return SONTRA52_ERR_ARG2;
    const bool balance = WantsBalance(instance->settings);

    ColorSettings working = instance->settings;
    if (balance) {
        // No lower limit: a boosted saturation below -50 is rejected as any
        // out-of-range adjustment is. 64-bit so the sum itself cannot wrap.
        int64_t boosted = int64_t{working.saturation} + instance->saturationBoost;
        if (boosted > kMaxBoostedSaturation) boosted = kMaxBoostedSaturation;
        if (boosted < INT32_MIN) boosted = INT32_MIN;
        working.saturation = static_cast<int32_t>(boosted);
    }

    const uint32_t points0 = static_cast<uint32_t>(lut.points0);
    const uint32_t points1 = static_cast<uint32_t>(lut.points1);
    const uint32_t points2 = static_cast<uint32_t>(lut.points2);
    const uint32_t rowBytes = points2 * static_cast<uint32_t>(lut.channels);

    Block tableBlock;
    void* tableAddress;
    int32_t rc = ObtainBlock(points0 * points1 * rowBytes, true, &tableBlock, &tableAddress);
    if (rc != SONTRA52_OK) return rc;
    auto* table = static_cast<uint8_t*>(tableAddress);

    EnhanceInstance* enhance = nullptr;
    rc = EnhanceNew(&working, &enhance);
    if (rc != SONTRA52_OK) {
        ReleaseBlock(tableBlock);
        return rc;
    }

    uint8_t row[kMaxGridPoints * kEnhancePixelBytes] = {};
    uint8_t* out = table;
    for (uint32_t i0 = 0; i0 < points0; ++i0) {
        for (uint32_t i1 = 0; i1 < points1; ++i1) {
            for (uint32_t i2 = 0; i2 < points2; ++i2) {
                uint8_t* pixel = row + i2 * kEnhancePixelBytes;
                pixel[1] = lut.axis0[i0];
                pixel[2] = lut.axis1[i1];
                pixel[3] = lut.axis2[i2];
            }

            // The darkest and the lightest node of the grid keep their input
            // colour, so black and paper white survive every enhancement.
            uint32_t first = 0;
            uint32_t count = points2;
            if (i0 == 0 && i1 == 0) {
                first = 1;
                count = points2 - 1;
            } else if (i0 == points0 - 1 && i1 == points1 - 1) {
                count = points2 - 1;
            }
            uint8_t* enhanced = row + first * kEnhancePixelBytes;
            Enhance(enhance, count, enhanced, enhanced);

            if (balance) {
                for (uint32_t i2 = 0; i2 < points2; ++i2) BalancePixel(*instance, row + i2 * kEnhancePixelBytes);
            }

            // Through the table as parsed: the new one is not in use yet.
            rc = ConvertGrid(instance, points2, row, out);
            if (rc != SONTRA52_OK) {
                EnhanceDelete(enhance);
                ReleaseBlock(tableBlock);
                return rc;
            }
            out += rowBytes;
        }
    }

    EnhanceDelete(enhance);  // release failures change nothing for the caller
    ReleaseBlock(lut.tableBlock);
    lut.table = table;
    lut.tableBlock = tableBlock;
    return SONTRA52_OK;
}

}  // namespace sontra52

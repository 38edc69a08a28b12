#include "enhance/tone_curves.h"

#include <cstring>

#include "enhance/gamma.h"

namespace sontra52 {
namespace {

constexpr int32_t kAdjustmentLimit = 50;
constexpr int32_t kGammaMin = 100;
constexpr int32_t kGammaMax = 300;
// 65536 x 100: the fixed-point scale of the cubic coefficients times percent.
constexpr int64_t kCubicScale = 6553600;
// The last entry the smoothing rewrites; 254 and 255 keep their values.
constexpr int32_t kLastSmoothed = 253;

using Curve = int32_t[kCurveLevels];

int32_t Clamp(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v); }

int64_t Cube(int64_t v) { return v * v * v; }

void ClampCurve(Curve& curve) {
    for (int32_t& entry : curve) entry = Clamp(entry);
}

bool InAdjustmentRange(int32_t v) { return v >= -kAdjustmentLimit && v <= kAdjustmentLimit; }

// Gamma from resource entry 1; absent or a stored 0 means neutral.
int32_t ReadGamma(const ResourceTable* resources) {
    const void* block = ResourceLookup(resources, SONTRA52_RES_GAMMA);
    if (block == nullptr) return kGammaNeutral;
    int32_t gamma;
    std::memcpy(&gamma, block, sizeof gamma);  // the host's block need not be aligned
    return gamma == 0 ? kGammaNeutral : gamma;
}

int32_t ValidateSettings(const ColorSettings& s, int32_t gamma) {
    if (s.curveMode != 0) return SONTRA52_ERR_ARG1;
    const int32_t adjustments[] = {s.brightness, s.contrast, s.saturation, s.redOffset, s.greenOffset, s.blueOffset};
    for (int32_t v : adjustments) {
        if (!InAdjustmentRange(v)) return SONTRA52_ERR_ARG1;
    }
    if (gamma < kGammaMin || gamma > kGammaMax) return SONTRA52_ERR_ARG2;
    return SONTRA52_OK;
}

// Positive: a line through the origin with slope 100 / (100 - h) that hands
// over at T to a cubic reaching 256 flat. Negative: a line through
// (256, 256) with slope 100 / (100 + h), preceded up to W by a cubic leaving
// the origin flat. h is 1..50 or -50..-1, so no constant divides by zero.
void ShapeBrightness(Curve& curve, int32_t h) {
    if (h > 0) {
        const int64_t k = 10000 / (100 - h);
        const int64_t t = ((300 - k) * 256) / (2 * k);
        const int64_t a = (k * 65536) / (3 * (t - 256) * (t - 256));
        for (int32_t& entry : curve) {
            const int64_t v = entry;
            entry = static_cast<int32_t>(v < t ? (v * k) / 100 : (Cube(v - 256) * a) / kCubicScale + 256);
        }
    } else {
        const int64_t k = 10000 / (100 + h);
        const int64_t w = ((k - 100) * 768) / (2 * k);
        const int64_t a = (k * 65536) / (3 * w * w);
        for (int32_t& entry : curve) {
            const int64_t v = entry;
            entry = static_cast<int32_t>(v < w ? (Cube(v) * a) / kCubicScale : ((v - 256) * k + 25600) / 100);
        }
    }
    ClampCurve(curve);
}

// The segment is chosen by the entry's index, the formula applied to its
// current value, which brightness may have moved across a joint; the cubic
// products then leave the 32-bit range, hence 64-bit throughout.
void ShapeContrast(Curve& curve, int32_t w) {
    if (w > 0) {
        const int64_t k = 10000 / (100 - w);
        const int64_t w1 = ((k - 100) * 384) / (2 * k);
        const int64_t a1 = (k * 65536) / (3 * w1 * w1);
        const int64_t w2 = ((k + 300) * 128) / (2 * k);
        const int64_t a2 = (k * 65536) / (3 * (w2 - 256) * (w2 - 256));
        for (int32_t i = 0; i < kCurveLevels; ++i) {
            const int64_t v = curve[i];
            int64_t shaped;
            if (i < w1) {
                shaped = (Cube(v) * a1) / kCubicScale;
            } else if (i < w2) {
                shaped = ((v - 128) * k + 12800) / 100;
            } else {
                shaped = (Cube(v - 256) * a2) / kCubicScale + 256;
            }
            curve[i] = static_cast<int32_t>(shaped);
        }
    } else {
        for (int32_t& entry : curve) entry = ((entry - 128) * (100 + w) + 12800) / 100;
    }
    ClampCurve(curve);
}

// Three-tap smoothing in place: each entry averages its already smoothed
// predecessor, itself and its successor.
void Smooth(Curve& curve) {
    for (int32_t i = 1; i <= kLastSmoothed; ++i) curve[i] = (curve[i - 1] + curve[i] + curve[i + 1]) / 3;
}

void BuildComputedCurves(const ColorSettings& s, int32_t gamma, EnhanceInstance* instance) {
    Curve base;
    for (int32_t i = 0; i < kCurveLevels; ++i) base[i] = i;
    if (s.brightness != 0) ShapeBrightness(base, s.brightness);
    if (s.contrast != 0) ShapeContrast(base, s.contrast);

    const int32_t offsets[3] = {s.redOffset, s.greenOffset, s.blueOffset};
    for (int32_t i = 0; i < kCurveLevels; ++i) {
        // The gamma is applied relative to the neutral one, so 150 adds nothing.
        const int32_t g = gamma == kGammaNeutral ? 0 : GammaLevel(i, gamma) - GammaLevel(i, kGammaNeutral);
        for (int32_t c = 0; c < 3; ++c) instance->curves[c][i] = Clamp(int64_t{base[i]} + offsets[c] + g);
    }
    for (Curve& curve : instance->curves) Smooth(curve);
}

void TakeCurveTable(const uint8_t* table, EnhanceInstance* instance) {
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t i = 0; i < kCurveLevels; ++i) instance->curves[c][i] = table[c * kCurveLevels + i];
    }
}

// The pass moves a channel m + d to m + (d x f) / 100; tabulating the second
// term per gap d spares it a division per pixel. A saturation that was not
// validated (curve-table path) may make f anything, so the term is formed in
// 64-bit and limited to what can still matter after the pass clamps to 0..255.
void BuildSpread(int32_t saturation, EnhanceInstance* instance) {
    const int64_t factors[2] = {int64_t{saturation} + 100, (int64_t{saturation} * 80) / 100 + 100};
    for (int32_t kind = 0; kind < 2; ++kind) {
        for (int32_t d = 0; d < kCurveLevels; ++d) {
            const int64_t term = (d * factors[kind]) / 100;
            instance->spread[kind][d] = static_cast<int32_t>(term < -255 ? -255 : term > 255 ? 255 : term);
        }
    }
}

}  // namespace

int32_t EnhanceNew(const ColorSettings* settings, EnhanceInstance** out) {
    Block block;
    void* address;
    const int32_t rc = ObtainBlock(sizeof(EnhanceInstance), false, &block, &address);
    if (rc != SONTRA52_OK) return rc;
    auto* instance = static_cast<EnhanceInstance*>(address);

    const int32_t gamma = ReadGamma(settings->resources);
    const auto* curveTable = static_cast<const uint8_t*>(ResourceLookup(settings->resources, SONTRA52_RES_CURVE_TABLE));
    if (curveTable != nullptr) {
        // Ready-made curves are the host's business: no validation, no shaping.
        TakeCurveTable(curveTable, instance);
    } else {
        const int32_t invalid = ValidateSettings(*settings, gamma);
        if (invalid != SONTRA52_OK) {
            ReleaseBlock(block);
            return invalid;
        }
        BuildComputedCurves(*settings, gamma, instance);
    }

    instance->saturation = settings->saturation;
    BuildSpread(settings->saturation, instance);
    instance->selfBlock = block;
    *out = instance;
    return SONTRA52_OK;
}

int32_t EnhanceDelete(EnhanceInstance* instance) {
    if (instance == nullptr) return SONTRA52_OK;
    Block block = instance->selfBlock;
    if (MemUnlock(block) != 0) return SONTRA52_ERR_UNLOCK;
    if (MemFree(block) != 0) return SONTRA52_ERR_FREE;
    return SONTRA52_OK;
}

}  // namespace sontra52

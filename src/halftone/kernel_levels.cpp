/*
 * Looks up four level limits in constant tables: the resolution pair selects the row, then ink set
 * 3 takes its own table while other ink sets need a matching dot-size class. An unlisted
 * resolution is refused before the class is examined, and the output is written only on success.
 */
#include "halftone/kernel_levels.h"

namespace sontra52 {
namespace {

// The values index the first dimension of both level tables, so their rows must keep this order.
enum ResolutionKind : int32_t { k1440x720 = 0, kEqual = 1, kDoubleX = 2, kResolutionKinds = 3 };

// The resolution tests run in this order: 1440 x 720 is also x = 2y.
int32_t ClassifyResolution(const PrintMode& mode) {
    if (mode.xResolution == 1440 && mode.yResolution == 720) return k1440x720;
    if (mode.xResolution == mode.yResolution) return kEqual;
    if (static_cast<int64_t>(mode.xResolution) == 2 * static_cast<int64_t>(mode.yResolution)) return kDoubleX;
    return -1;
}

constexpr int32_t kInkSet3Levels[kResolutionKinds][4] = {
    {10, 4, 2, 0},
    {16, 4, 2, 0},
    {32, 8, 4, 0},
};

// The position here is the second index of kLevelsByClass: 600 x 600 with class 350 gives {37, 20,
// 5, 2}.
constexpr int32_t kDotSizeClasses[3] = {250, 350, 500};

constexpr int32_t kLevelsByClass[kResolutionKinds][3][4] = {
    {{17, 9, 4, 2}, {20, 10, 5, 3}, {52, 20, 8, 4}},
    {{32, 9, 4, 2}, {37, 20, 5, 2}, {55, 22, 8, 3}},
    {{56, 22, 11, 4}, {59, 27, 12, 5}, {60, 32, 14, 7}},
};

}  // namespace

int32_t ChooseKernelLevels(const PrintMode& mode, int32_t dotSizeClass, int32_t out[4]) {
    const int32_t kind = ClassifyResolution(mode);
    if (kind < 0) return SONTRA52_ERR_ARG1;
    const int32_t* levels = nullptr;
    if (mode.inkSet == 3) {
        levels = kInkSet3Levels[kind];
    } else {
        for (int32_t c = 0; c < 3; ++c) {
            if (dotSizeClass == kDotSizeClasses[c]) levels = kLevelsByClass[kind][c];
        }
        if (levels == nullptr) return SONTRA52_ERR_SEQUENCE;
    }
    for (int32_t k = 0; k < 4; ++k) out[k] = levels[k];
    return SONTRA52_OK;
}

}  // namespace sontra52

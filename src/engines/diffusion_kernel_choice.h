// The rules that pick a pixel's diffusion kernel, one per engine: from its
// level, whether it got a dot, and the parity of its matrix value. Shared by
// each engine's reference and fast path.
#pragma once

#include <cstdint>

#include "engines/diffusion_kernels.h"

namespace sontra52 {

// High levels diffuse compactly whatever happened; below that, a pixel
// without a dot keeps its error close, and the lower the level of a dot the
// wider its error is spread, so sparse dots stay evenly spaced.
inline const Kernel& ChooseStandardKernel(int32_t level, bool dot, int32_t parity, const int32_t* kernelLevels) {
    int32_t id = kS6;
    if (level > kernelLevels[0]) {
        id = kS1;
    } else if (!dot) {
        id = kS2;
    } else if (level > kernelLevels[1]) {
        id = kS3;
    } else if (level > kernelLevels[2]) {
        id = kS4;
    } else if (level > kernelLevels[3] - (parity == 0 ? 1 : 0)) {
        id = kS5;
    }
    return kStandardKernels[id][parity];
}

// At 1440 x 720 every pixel without a dot keeps its error close; dots spread
// theirs the wider the lower their level.
inline const Kernel& ChooseFineKernel(int32_t level, bool dot, int32_t parity, const int32_t* kernelLevels) {
    int32_t id = kF5;
    if (!dot) {
        id = kF0;
    } else if (level > kernelLevels[0]) {
        id = kF1;
    } else if (level > kernelLevels[1]) {
        id = kF2;
    } else if (level > kernelLevels[2]) {
        id = kF3;
    } else if (level > kernelLevels[3]) {
        id = kF4;
    }
    return kFineKernels[id][parity];
}

// Light inks above the first level diffuse compactly whatever happened; a
// light dot spreads its error the wider the lower its level.
inline const Kernel& ChooseStandardLightKernel(int32_t level, bool dot, int32_t parity, const int32_t* kernelLevels) {
    int32_t id = kS4;
    if (level > kernelLevels[0]) {
        id = kS1;
    } else if (!dot) {
        id = kS2;
    } else if (level > kernelLevels[1]) {
        id = kS3;
    }
    return kStandardKernels[id][parity];
}

// At 1440 x 720 a light ink without a dot keeps its error close; a light dot
// spreads its error the wider the lower its level.
inline const Kernel& ChooseFineLightKernel(int32_t level, bool dot, int32_t parity, const int32_t* kernelLevels) {
    int32_t id = kF4;
    if (!dot) {
        id = kF0;
    } else if (level > kernelLevels[0]) {
        id = kF1;
    } else if (level > kernelLevels[1]) {
        id = kF2;
    } else if (level > kernelLevels[2]) {
        id = kF3;
    }
    return kFineKernels[id][parity];
}

// A diffusion engine's kernel rule with the set its kernels come from.
struct KernelRule {
    KernelChoice choose;
    const KernelForms* set;  // kStandardKernels or kFineKernels
};

// The four engines' rules, in the order of EngineTables::kernelChoice.
inline constexpr KernelRule kKernelRules[kKernelRuleCount] = {
    {ChooseStandardKernel, kStandardKernels.data()},
    {ChooseFineKernel, kFineKernels.data()},
    {ChooseStandardLightKernel, kStandardKernels.data()},
    {ChooseFineLightKernel, kFineKernels.data()},
};

// For every dot, parity and level the kernel the rule picks, as its position
// in the set (kernel id x 2 + parity form).
inline void TabulateKernelChoice(const KernelRule& rule, const int32_t kernelLevels[4], uint8_t out[2][2][256]) {
    const auto* first = reinterpret_cast<const char*>(rule.set);
    for (int32_t dot = 0; dot < 2; ++dot) {
        for (int32_t parity = 0; parity < 2; ++parity) {
            for (int32_t level = 0; level < 256; ++level) {
                const Kernel& k = rule.choose(level, dot != 0, parity, kernelLevels);
                out[dot][parity][level] = static_cast<uint8_t>((reinterpret_cast<const char*>(&k) - first) /
                                                               static_cast<int32_t>(sizeof(Kernel)));
            }
        }
    }
}

}  // namespace sontra52

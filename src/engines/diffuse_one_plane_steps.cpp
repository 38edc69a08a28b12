#include "engines/diffuse_one_plane_steps.h"

#include <algorithm>

#include "engines/diffusion_kernel_choice.h"
#include "engines/kernel_spans.h"

namespace sontra52 {

void TabulateGraySteps(EngineTables& tables) {
    // Cells hold at most 2^31 / 32 of error, so thresholds beyond 2^30 decide
    // like 2^30, and the level can be taken off without overflow.
    constexpr int64_t kFar = int64_t{1} << 30;
    constexpr KernelRuleId kRules[2] = {kGrayStandardRule, kGrayFineRule};
    for (int32_t r = 0; r < 2; ++r) {
        const KernelRule& rule = kKernelRules[kRules[r]];
        for (int32_t level = 0; level < 256; ++level) {
            for (int32_t parity = 0; parity < 2; ++parity) {
                GrayStep& s = tables.grayStep[r][level][parity];
                s = GrayStep{};
                if (level == 0) {
                    // No ink and nothing passed on: a threshold no error reaches and the empty kernel.
                    s.threshold = static_cast<int32_t>(kFar);
                    s.kernel[0] = GrayKernelPick(0, kGrayZeroKernel * kGrayKernelRowBytes);
                    s.kernel[1] = GrayKernelPick(0, kGrayZeroKernel * kGrayKernelRowBytes + kGrayDotRow);
                    continue;
                }
                s.threshold = static_cast<int32_t>(std::clamp(int64_t{tables.threshold[level]} - level, -kFar, kFar));
                s.noDotLevel = level;
                s.dotLevel = level - tables.dotValue[level];
                for (int32_t dot = 0; dot < 2; ++dot) {
                    const int32_t form = tables.kernelChoice[kRules[r]][dot][parity][level];
                    s.kernel[dot] = GrayKernelPick(HalvesAt(rule.set[form / 2][form % 2], 1) / 2,
                                                   form * kGrayKernelRowBytes + dot * kGrayDotRow);
                }
            }
        }
    }
}

}  // namespace sontra52

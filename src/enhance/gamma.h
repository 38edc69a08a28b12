// Integer gamma: a logarithm built from prime factors and the level search
// that uses it. Everything is exact integer arithmetic so every build gives
// the same curves.
#pragma once

#include <cstdint>

namespace sontra52 {

// Largest argument ScaledLog is defined for.
constexpr int32_t kScaledLogLimit = 520;

// 5000 x ln(x) as the sum of the prime-log entries of x's prime factors (with
// multiplicity). Defined for 1 <= x <= 520; other arguments give 0.
int32_t ScaledLog(int32_t x);

// The level 0..255 that level takes under the power gamma / 100 (gamma in
// hundredths), nudged upward by a fixed margin; level 0 and 255 map to
// themselves.
int32_t GammaLevel(int32_t level, int32_t gamma);

}  // namespace sontra52

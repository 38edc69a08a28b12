// The threshold jitter of the error-diffusion engines: a byte of the dither
// matrix becomes a small signed offset, so that dots in flat areas do not line
// up into worms.
#pragma once

#include <array>
#include <cstdint>

namespace sontra52 {

inline constexpr std::array<int8_t, 256> kDiffusionJitter = [] {
    std::array<int8_t, 256> j{};
    for (int32_t v = 0; v < 256; ++v) j[v] = v < 8 ? 24 : v <= 128 ? 20 : v < 248 ? -20 : -24;
    return j;
}();

// Only the low 8 bits of the value count.
inline int32_t DiffusionJitter(int32_t value) { return kDiffusionJitter[value & 0xFF]; }

}  // namespace sontra52

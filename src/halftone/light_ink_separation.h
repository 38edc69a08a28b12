// Light-ink separation for the colour error diffusion: where a dark/light
// pair together with black would exceed what the paper takes, light ink is
// traded for dark ink, one dark unit for three light units.
#pragma once

#include <cstdint>

namespace sontra52 {

// node: dark 1, light 1, dark 2, light 2, single ink, black. Rewrites bytes
// 0..3 in place; bytes 4 and 5 are kept.
void SeparateLightInks(uint8_t node[6]);

}  // namespace sontra52

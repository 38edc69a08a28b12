/* Light-ink separation for the colour error diffusion: where a dark/light
   pair together with black would exceed what the paper takes, light ink is
   traded for dark ink, one dark unit for three light units. One definition
   for the library, which applies it while resampling the colour table, and
   for the toolkit, which builds tables for what the engines will print.
   Internal: not installed. */
#pragma once

#include <cstdint>

namespace sontra52 {
namespace light_inks {

// Rebalances one dark/light pair against black k; the pairs are independent.
inline void SeparatePair(int32_t k, int32_t& dark, int32_t& light) {
    const int32_t a = light + 2 * (dark + k) > 511 ? light + 2 * (dark + k) - 511 : 0;
    int32_t b = light + k + dark > 254 ? (light + k + dark - 253) / 2 : 0;
    if (a > b) b = a;
    if (light < 3 * b) {
        dark += light / 3;
        light = 0;
    } else {
        dark += b;
        light -= 3 * b;
    }
    if (k + dark > 255) dark = 255 - k;
}

inline uint8_t AtMost254(int32_t v) { return static_cast<uint8_t>(v > 254 ? 254 : v); }

}  // namespace light_inks

// node: dark 1, light 1, dark 2, light 2, single ink, black. Rewrites bytes
// 0..3 in place; bytes 4 and 5 are kept.
inline void SeparateLightInks(uint8_t node[6]) {
    const int32_t k = node[5];
    int32_t dark0 = node[0], light0 = node[1], dark1 = node[2], light1 = node[3];
    light_inks::SeparatePair(k, dark0, light0);
    light_inks::SeparatePair(k, dark1, light1);
    node[0] = light_inks::AtMost254(dark0);
    node[1] = light_inks::AtMost254(light0);
    node[2] = light_inks::AtMost254(dark1);
    node[3] = light_inks::AtMost254(light1);
}

}  // namespace sontra52

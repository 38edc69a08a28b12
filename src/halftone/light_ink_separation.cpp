/*
 * Trades light ink for dark in two pairs of a node, three units of light for one of dark, when a
 * pair and black exceed its limits. node[5] is only read and node[4] stays untouched.
 */
#include "halftone/light_ink_separation.h"

namespace sontra52 {
namespace {

// Rebalances one dark/light pair against black k; the pairs are independent.
void SeparatePair(int32_t k, int32_t& dark, int32_t& light) {
    const int32_t a = light + 2 * (dark + k) > 511 ? light + 2 * (dark + k) - 511 : 0;
    // Each unit of b lowers the sum by 2: k, dark and light of 100 give b = 23, then 123 and 31,
    // sum 254.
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

uint8_t AtMost254(int32_t v) { return static_cast<uint8_t>(v > 254 ? 254 : v); }

}  // namespace

void SeparateLightInks(uint8_t node[6]) {
    const int32_t k = node[5];
    int32_t dark0 = node[0], light0 = node[1], dark1 = node[2], light1 = node[3];
    SeparatePair(k, dark0, light0);
    SeparatePair(k, dark1, light1);
    node[0] = AtMost254(dark0);
    node[1] = AtMost254(light0);
    node[2] = AtMost254(dark1);
    node[3] = AtMost254(light1);
}

}  // namespace sontra52

#include "enhance/enhance_pass.h"

namespace sontra52 {
namespace {

int32_t ClampLevel(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Moves x away from the smallest channel m by the tabulated spread of its gap.
int32_t Spread(const int32_t* spread, int32_t x, int32_t m) { return ClampLevel(m + spread[x - m]); }

}  // namespace

int32_t Enhance(const EnhanceInstance* instance, uint32_t count, const uint8_t* source, uint8_t* destination) {
    const bool saturate = instance->saturation != 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* in = source + k * kEnhancePixelBytes;
        int32_t r = in[1];
        int32_t g = in[2];
        int32_t b = in[3];

        if (saturate && !(r == g && g == b)) {
            // Ties go to red, then green: blue counts as smallest only when it
            // lies strictly below both others, and then spreads less.
            if (r <= g && r <= b) {
                const int32_t* spread = instance->spread[kSpreadFull];
                g = Spread(spread, g, r);
                b = Spread(spread, b, r);
            } else if (g < r && g <= b) {
                const int32_t* spread = instance->spread[kSpreadFull];
                r = Spread(spread, r, g);
                b = Spread(spread, b, g);
            } else {
                const int32_t* spread = instance->spread[kSpreadReduced];
                r = Spread(spread, r, b);
                g = Spread(spread, g, b);
            }
        }

        uint8_t* out = destination + k * kEnhancePixelBytes;
        out[1] = static_cast<uint8_t>(instance->curves[0][r]);
        out[2] = static_cast<uint8_t>(instance->curves[1][g]);
        out[3] = static_cast<uint8_t>(instance->curves[2][b]);
    }
    return SONTRA52_OK;
}

}  // namespace sontra52

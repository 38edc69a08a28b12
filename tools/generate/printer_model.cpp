#include "generate/printer_model.h"

#include <algorithm>

namespace sontra52::tools {
namespace {

int RoundedDivide(int numerator, int denominator) { return (numerator + denominator / 2) / denominator; }

// Black for gray component n: none up to blackStart, then a quadratic rise to
// 255, so black enters smoothly and takes over in the shadows.
int BlackGeneration(const InkModel& model, int n) {
    const int s = model.blackStart;
    if (n <= s) return 0;
    const int span = 255 - s;
    return RoundedDivide(255 * (n - s) * (n - s), span * span);
}

// Colour ink left on the gray axis for gray component n: n itself up to
// blackStart, then an ease-out to richBlack. It never falls, so the removed
// part n - h is what the black replaces.
int GrayColourInk(const InkModel& model, int n) {
    const int s = model.blackStart;
    if (n <= s) return n;
    const int span = 255 - s;
    const int t = n - s;
    return s + RoundedDivide((model.richBlack - s) * t * (2 * span - t), span * span);
}

}  // namespace

InkModel PlainPaperModel() { return {64, 80, 520}; }
InkModel GlossyModel() { return {64, 100, 600}; }
InkModel NeutralGrayModel() { return {0, 60, 600}; }

Cmyk CmykFromRgb(const InkModel& model, int r, int g, int b) {
    Cmyk inks{255 - r, 255 - g, 255 - b, 0};
    const int n = std::min({inks.c, inks.m, inks.y});
    const int removed = n - GrayColourInk(model, n);
    inks.c -= removed;
    inks.m -= removed;
    inks.y -= removed;
    inks.k = BlackGeneration(model, n);
    const int colour = inks.c + inks.m + inks.y;
    const int room = model.inkLimit - inks.k;
    if (colour > room && colour > 0) {
        inks.c = inks.c * room / colour;
        inks.m = inks.m * room / colour;
        inks.y = inks.y * room / colour;
    }
    return inks;
}

uint8_t BlackFromRgb(int r, int g, int b) {
    const int luminance = (77 * r + 150 * g + 29 * b + 128) >> 8;
    return static_cast<uint8_t>(255 - luminance);
}

void SplitLightInk(int amount, int* dark, int* light) {
    if (amount <= 64) {
        *dark = 0;
        *light = 3 * amount;
    } else if (amount <= 192) {
        *light = RoundedDivide(192 * (192 - amount), 128);
        *dark = amount - *light / 3;
    } else {
        *dark = amount;
        *light = 0;
    }
}

void SixInksFromCmyk(const Cmyk& inks, uint8_t out[6]) {
    const int k = std::clamp(inks.k, 0, 255);
    int pair[2][2];
    const int amounts[2] = {inks.c, inks.m};
    for (int p = 0; p < 2; ++p) {
        int dark = 0;
        int light = 0;
        SplitLightInk(std::clamp(amounts[p], 0, 255), &dark, &light);
        dark = std::min(dark, 255 - k);
        light = std::clamp(light, 0, std::max(0, 511 - 2 * (dark + k)));
        pair[p][0] = dark;
        pair[p][1] = std::min(light, 255);
    }
    out[0] = static_cast<uint8_t>(pair[0][0]);
    out[1] = static_cast<uint8_t>(pair[0][1]);
    out[2] = static_cast<uint8_t>(pair[1][0]);
    out[3] = static_cast<uint8_t>(pair[1][1]);
    out[4] = static_cast<uint8_t>(std::clamp(inks.y, 0, 255));
    out[5] = static_cast<uint8_t>(k);
}

uint8_t BlackOnlyGray(int level) { return static_cast<uint8_t>(255 - level); }

}  // namespace sontra52::tools

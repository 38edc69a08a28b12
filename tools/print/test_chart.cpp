/*
 * Computes a test page's colour at any point from its position as fractions of width and height. A
 * row is sampled pixel by pixel; the height fraction picks a band of ramps, steps, patches or a
 * drawn scene, and the result is clamped and rounded to bytes. There is no state and the noise is
 * a fixed hash, so rows can be computed in any order with the same result.
 */
#include "print/test_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/image.h"

namespace sontra52::tools {
namespace {

struct Rgb {
    double r, g, b;  // 0..1, sRGB
};

constexpr Rgb kWhite{1, 1, 1};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
// Needs e0 and e1 to differ. The slope is zero at both ends, so blends start and stop without an
// edge.
double SmoothStep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Deterministic value noise, about 0..1.
double Hash(int32_t x, int32_t y) {
    // Unsigned arithmetic lets the products wrap in a defined way, also for negative coordinates.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0;
}
double Noise(double x, double y) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx);
    const int32_t iy = static_cast<int32_t>(fy);
    const double tx = SmoothStep(0, 1, x - fx);
    const double ty = SmoothStep(0, 1, y - fy);
    // Blends the hashes of the four surrounding grid corners. Neighbouring cells share corners, so
    // the noise has no jumps at cell borders.
    const double top = Hash(ix, iy) + (Hash(ix + 1, iy) - Hash(ix, iy)) * tx;
    const double bottom = Hash(ix, iy + 1) + (Hash(ix + 1, iy + 1) - Hash(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}
double Fractal(double x, double y) { return 0.5 * Noise(x, y) + 0.3 * Noise(2 * x, 2 * y) + 0.2 * Noise(4 * x, 4 * y); }

// White through the full colour (at the middle) to black.
Rgb Ramp(Rgb full, double u) { return u < 0.5 ? Mix(kWhite, full, u * 2) : Mix(full, Rgb{0, 0, 0}, (u - 0.5) * 2); }

constexpr Rgb kRampColours[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Chart addresses these by fixed counts: 6 ramps, 12 patches, 8 skin tones. Changing a table's
// length means changing the count there too.
constexpr Rgb kPatches[] = {
    {1, 0, 0},   {0, 1, 0},     {0, 0, 1},     {0, 1, 1},   {1, 0, 1},         {1, 1, 0},
    {1, 0.5, 0}, {0.5, 0, 0.6}, {0, 0.5, 0.5}, {0, 0, 0.4}, {0.45, 0.25, 0.1}, {0.5, 0.5, 0},
};
constexpr Rgb kSkinTones[] = {
    {0.98, 0.87, 0.78}, {0.95, 0.78, 0.66}, {0.89, 0.69, 0.55}, {0.80, 0.58, 0.44},
    {0.68, 0.47, 0.33}, {0.55, 0.37, 0.25}, {0.42, 0.28, 0.19}, {0.30, 0.20, 0.14},
};

// The scene: sky, sun, hills, a lake, a shaded ball; x, y in 0..1.
Rgb Scene(double x, double y) {
    const double aspect = kChartWidthInches / (kChartHeightInches * 0.36);
    Rgb sky = Mix(Rgb{0.25, 0.45, 0.85}, Rgb{0.85, 0.9, 0.97}, SmoothStep(0, 0.6, y));
    const double sunDistance = std::hypot((x - 0.78) * aspect, y - 0.22);
    sky = Mix(sky, Rgb{1, 0.95, 0.75}, std::exp(-sunDistance * sunDistance * 40) * 0.9);
    const double cloud = SmoothStep(0.55, 0.8, Fractal(x * 12, y * 6)) * (1 - SmoothStep(0.2, 0.5, y));
    sky = Mix(sky, kWhite, cloud * 0.8);
    // Painted back to front, each later shape covering the earlier ones. The sky is kept apart
    // because the lake mixes it in again.
    Rgb colour = sky;
    const double farHill = 0.45 + 0.08 * std::sin(x * 9 + 1) + 0.04 * std::sin(x * 23);
    if (y > farHill) colour = Mix(Rgb{0.35, 0.5, 0.45}, Rgb{0.25, 0.4, 0.3}, SmoothStep(farHill, 1, y));
    const double nearHill = 0.6 + 0.1 * std::sin(x * 5 + 2.5);
    if (y > nearHill) {
        const double grass = Fractal(x * 80, y * 40);
        const Rgb green = Mix(Rgb{0.3, 0.6, 0.15}, Rgb{0.1, 0.35, 0.05}, SmoothStep(nearHill, 1, y));
        colour = Scale(green, 0.8 + 0.4 * grass);
    }
    // A lake on the left reflecting the sky.
    const double lake = std::hypot((x - 0.25) * 2.2, (y - 0.86) * 5);
    if (lake < 1) colour = Mix(Scale(sky, 0.75), Rgb{0.1, 0.2, 0.35}, lake * lake);
    // A soft red ball lit from the upper right.
    const double bx = (x - 0.55) * aspect;
    const double by = y - 0.75;
    const double radius = 0.13;
    const double d = std::hypot(bx, by) / radius;
    if (d < 1) {
        // Height of a unit sphere's surface, real because d < 1. The centre gets light 0.25 + 0.75
        // x 0.7 = 0.775, just under the 0.8 where the white highlight begins.
        const double nz = std::sqrt(1 - d * d);
        const double light = std::clamp(0.25 + 0.75 * (nz * 0.7 + (bx / radius) * 0.4 - (by / radius) * 0.5), 0.0, 1.0);
        const Rgb ball = Mix(Rgb{0.35, 0.02, 0.02}, Rgb{0.95, 0.2, 0.15}, light);
        colour = Mix(ball, kWhite, std::pow(std::max(0.0, light - 0.8) * 5, 3) * 0.6);
    } else if (d < 1.4 && by > 0) {
        colour = Scale(colour, 0.7 + 0.3 * SmoothStep(1, 1.4, d));  // its shadow on the grass
    }
    return colour;
}

// Bands down the chart (fractions of its height) with white gutters between.
Rgb Chart(double u, double v) {
    constexpr double kGutter = 0.008;
    auto band = [&](double top, double bottom) { return v >= top + kGutter && v < bottom; };
    auto cell = [](double at0, int n, double* local) {
        // For u = 0.3 and n = 12, at is 3.6: cell 3, local 0.6. The min keeps a position of
        // exactly 1 in the last cell.
        const double at = at0 * n;
        const int index = std::min(n - 1, static_cast<int>(at));
        *local = at - index;
        return index;
    };
    double local = 0;
    if (band(0.0, 0.08)) return Mix(kWhite, Rgb{0, 0, 0}, u);
    if (band(0.08, 0.14)) {
        // 17 cells over 16 intervals, so the first is pure white and the last pure black.
        const double step = cell(u, 17, &local) / 16.0;
        return Mix(kWhite, Rgb{0, 0, 0}, step);
    }
    if (v >= 0.14 && v < 0.44) {
        // Six ramps of 0.05 each fill 0.14 to 0.44: v = 0.27 gives 2.6, so ramp 2, yellow. The min
        // guards against rounding up to 6 near the lower end.
        const int ramp = std::min(5, static_cast<int>((v - 0.14) / 0.05));
        if (v - 0.14 - ramp * 0.05 < kGutter * 0.5) return kWhite;
        return Ramp(kRampColours[ramp], u);
    }
    if (band(0.44, 0.54)) {
        const int patch = cell(u, 12, &local);
        return local < 0.06 ? kWhite : kPatches[patch];
    }
    if (band(0.54, 0.62)) {
        const int patch = cell(u, 8, &local);
        return local < 0.04 ? kWhite : kSkinTones[patch];
    }
    // Stretches what is left below the gutter to 0..1, so v = 0.628 is the top of the scene.
    if (band(0.62, 1.0)) return Scene(u, (v - 0.62 - kGutter) / (0.38 - kGutter));
    return kWhite;
}

uint8_t ToByte(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

}  // namespace

void ChartColour(double u, double v, uint8_t rgb[3]) {
    const Rgb c = Chart(u, v);
    rgb[0] = ToByte(c.r);
    rgb[1] = ToByte(c.g);
    rgb[2] = ToByte(c.b);
}

void ChartRow(int32_t width, int32_t height, int32_t y, bool gray, uint8_t* out) {
    // Samples at pixel centres, so u and v stay strictly between 0 and 1 for pixels on the page.
    // out must hold width bytes for gray, else three times that.
    const double v = (y + 0.5) / height;
    for (int32_t x = 0; x < width; ++x) {
        uint8_t rgb[3];
        ChartColour((x + 0.5) / width, v, rgb);
        if (gray) {
            *out++ = Luminance(rgb[0], rgb[1], rgb[2]);
        } else {
            *out++ = rgb[0];
            *out++ = rgb[1];
            *out++ = rgb[2];
        }
    }
}

}  // namespace sontra52::tools

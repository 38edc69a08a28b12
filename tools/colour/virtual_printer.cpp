/*
 * Turns dot shares into reflected light: CoveredAreaTable maps a share of dotted cells to covered
 * paper, and PrintedLight multiplies what the inks pass over such areas. InkTransmittances
 * supplies the inks from sRGB solids, converted to linear light because the products only hold
 * there. PrintedLight pairs inks and areas by index, so areas needs an entry for each ink, in the
 * same order.
 */
#include "colour/virtual_printer.h"

#include <algorithm>

namespace sontra52::tools {
namespace {

struct Srgb {
    uint8_t r, g, b;
};

// Solids of the dark inks on white paper.
constexpr Srgb kCyan{0, 158, 224};
constexpr Srgb kMagenta{226, 0, 122};
constexpr Srgb kYellow{255, 230, 0};
constexpr Srgb kBlack{24, 24, 26};

constexpr double kLightInkStrength = 1.0 / 3.0;

Transmittance Solid(Srgb ink) {
    const uint8_t bytes[3] = {ink.r, ink.g, ink.b};
    return LinearFromSrgbBytes(bytes);
}

Transmittance Light(Srgb ink) {
    Transmittance t = Solid(ink);
    // Scales the absorbed part, not the passed part: a channel that the dark ink blocks fully
    // passes 1 - 1/3 = 0.667 here.
    for (double& channel : t) channel = 1.0 - (1.0 - channel) * kLightInkStrength;
    return t;
}

}  // namespace

std::vector<Transmittance> InkTransmittances(int32_t planes) {
    if (planes == 1) return {Solid(kBlack)};
    std::vector<Transmittance> inks = {Solid(kCyan), Solid(kMagenta), Solid(kYellow), Solid(kBlack)};
    if (planes == 6) {
        inks.push_back(Light(kCyan));
        inks.push_back(Light(kMagenta));
    }
    return inks;
}

std::vector<float> CoveredAreaTable(int32_t densityLow, int32_t densityHigh) {
    // share[i]: the part of the cells a level-i area gets dots in.
    double share[256];
    for (int32_t i = 0; i < 256; ++i) {
        // The integer divisions truncate. With densities 200 and 100, level 128 gives 6325 + 25500
        // = 31825, so d is 318 and the share 128 / 318 = 0.40.
        const int32_t d = (((255 - i) * (255 - i) * (densityLow - densityHigh) + 1) / 255 + 255 * densityHigh) / 100;
        share[i] = d > 0 ? std::min(1.0, static_cast<double>(i) / d) : 1.0;
    }
    std::vector<float> area(kCoverageSteps + 1);
    int32_t level = 0;
    for (int32_t step = 0; step <= kCoverageSteps; ++step) {
        const double s = static_cast<double>(step) / kCoverageSteps;
        while (level < 254 && share[level + 1] <= s) ++level;
        // Between the levels whose shares bracket s, linearly.
        const double span = share[level + 1] - share[level];
        // Equal shares leave nothing to divide by, so the upper level is taken.
        const double t = span > 0 ? std::clamp((s - share[level]) / span, 0.0, 1.0) : 1.0;
        area[step] = static_cast<float>(std::min(1.0, (level + t) / 255.0));
    }
    area[kCoverageSteps] = 1.0f;
    return area;
}

LinearRgb PrintedLight(const std::vector<Transmittance>& inks, const double* areas) {
    LinearRgb light{1, 1, 1};
    for (size_t p = 0; p < inks.size(); ++p) {
        for (int k = 0; k < 3; ++k) light[k] *= 1.0 - areas[p] * (1.0 - inks[p][k]);
    }
    return light;
}

}  // namespace sontra52::tools

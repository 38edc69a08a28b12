/*
 * Converts the sRGB colours of the solid inks to linear light and derives the light inks from the
 * dark cyan and magenta.
 */
#include "print/ink_colours.h"

#include <cmath>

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

double ToLinear(uint8_t value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Transmittance Solid(Srgb ink) { return {ToLinear(ink.r), ToLinear(ink.g), ToLinear(ink.b)}; }

Transmittance Light(Srgb ink) {
    Transmittance t = Solid(ink);
    // Scales the absorbed share, not the passed one: a channel passing 0.1 absorbs 0.9, a third of
    // that is 0.3, so the light ink passes 0.7.
    for (double& channel : t) channel = 1.0 - (1.0 - channel) * kLightInkStrength;
    return t;
}

}  // namespace

std::vector<Transmittance> InkTransmittances(int32_t planes) {
    if (planes == 1) return {Solid(kBlack)};
    // Callers index by plane, so the light inks must stay behind the four dark ones.
    std::vector<Transmittance> inks = {Solid(kCyan), Solid(kMagenta), Solid(kYellow), Solid(kBlack)};
    if (planes == 6) {
        inks.push_back(Light(kCyan));
        inks.push_back(Light(kMagenta));
    }
    return inks;
}

}  // namespace sontra52::tools

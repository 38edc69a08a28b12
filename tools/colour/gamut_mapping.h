// Perceptual rendering of the colours a printer cannot reach: the sRGB
// gamut (after black-point compensation) is compressed into the printer's
// along rays toward an anchor on the gray axis, with a soft knee, so that
// colours well inside stay relative colorimetric and saturated ramps keep
// rising instead of clipping flat at the gamut's edge.
#pragma once

#include <vector>

#include "colour/printer_inversion.h"

namespace sontra52::tools {

// Largest chroma of a gamut per lightness and hue, from its surface sampled
// densely and smoothed a little across hue and lightness (a binned maximum
// alone is ragged between bins, and the rays would see that as bands).
struct GamutBoundary {
    static constexpr int kLightSteps = 101;  // L* 0, 1, ..., 100
    static constexpr int kHueSteps = 180;    // every 2 degrees
    std::vector<double> chroma;              // [light * kHueSteps + hue]
    double darkest = 0;                      // L* of the gamut's black

    // Bilinear between the nodes; 0 outside the gamut's lightness range.
    double ChromaAt(double lightness, double hueRadians) const;
};

// The printer's boundary: the faces of the colour-ink cube at every level of
// black, within the separation bounds and the ink limit.
GamutBoundary PrinterBoundary(const Inversion& inversion);
// The sRGB cube's faces, the input's black mapped onto blackY.
GamutBoundary SourceBoundary(double blackY);

struct GamutMapping {
    GamutBoundary printer;
    GamutBoundary source;
};

GamutMapping PrepareGamutMapping(const Inversion& inversion);

// The colour a wanted (black-compensated) colour is rendered as: unchanged
// well inside the printer's gamut; beyond a knee, the source's reach along
// the ray from the anchor is compressed into what is left of the printer's.
// Hue is kept.
Lab MapIntoGamut(const GamutMapping& mapping, const Lab& wanted);

}  // namespace sontra52::tools

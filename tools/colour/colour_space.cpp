/*
 * Chains small pure conversions from sRGB bytes through linear light and XYZ to CIELAB, with
 * inverses for single steps. Little CMS does the CIELAB and CIEDE2000 arithmetic; both directions
 * share one white point, so they undo each other.
 */
#include "colour/colour_space.h"

#include <lcms2.h>

#include <cmath>

namespace sontra52::tools {
namespace {

// sRGB primaries to XYZ, D65 white = (0.9505, 1, 1.089).
constexpr double kToXyz[3][3] = {
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339, 0.1191920, 0.9503041},
};
// Inverse of kToXyz to the digits given, so the two must change together.
constexpr double kFromXyz[3][3] = {
    {3.2404542, -1.5371385, -0.4985314},
    {-0.9692660, 1.8760108, 0.0415560},
    {0.0556434, -0.2040259, 1.0572252},
};

// Equals the row sums of kToXyz, so linear (1, 1, 1) comes out as L* 100 with a and b practically
// 0.
cmsCIEXYZ WhitePoint() { return {0.95047, 1.0, 1.08883}; }

std::array<double, 3> Multiply(const double m[3][3], const std::array<double, 3>& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

}  // namespace

double SrgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Negative input takes the straight segment, so pow never sees a negative base. The branches meet
// at 0.04045 / 12.92 = 0.0031308.
double LinearToSrgb(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

LinearRgb LinearFromSrgbBytes(const uint8_t rgb[3]) {
    return {SrgbToLinear(rgb[0] / 255.0), SrgbToLinear(rgb[1] / 255.0), SrgbToLinear(rgb[2] / 255.0)};
}

Xyz XyzFromLinear(const LinearRgb& rgb) { return Multiply(kToXyz, rgb); }
// Not clamped: colours outside sRGB give components below 0 or above 1.
LinearRgb LinearFromXyz(const Xyz& xyz) { return Multiply(kFromXyz, xyz); }

Lab LabFromXyz(const Xyz& xyz) {
    const cmsCIEXYZ white = WhitePoint();
    const cmsCIEXYZ in{xyz[0], xyz[1], xyz[2]};
    cmsCIELab out;
    cmsXYZ2Lab(&white, &out, &in);
    return {out.L, out.a, out.b};
}

Xyz XyzFromLab(const Lab& lab) {
    const cmsCIEXYZ white = WhitePoint();
    const cmsCIELab in{lab.l, lab.a, lab.b};
    cmsCIEXYZ out;
    cmsLab2XYZ(&white, &out, &in);
    return {out.X, out.Y, out.Z};
}

Lab LabFromLinear(const LinearRgb& rgb) { return LabFromXyz(XyzFromLinear(rgb)); }
Lab LabFromSrgbBytes(const uint8_t rgb[3]) { return LabFromLinear(LinearFromSrgbBytes(rgb)); }

double Chroma(const Lab& lab) { return std::sqrt(lab.a * lab.a + lab.b * lab.b); }

double DeltaE2000(const Lab& x, const Lab& y) {
    const cmsCIELab a{x.l, x.a, x.b};
    const cmsCIELab b{y.l, y.a, y.b};
    // The ones are the lightness, chroma and hue weights.
    return cmsCIE2000DeltaE(&a, &b, 1, 1, 1);
}

Xyz CompensateBlack(const Xyz& source, double blackY) {
    const cmsCIEXYZ white = WhitePoint();
    const double w[3] = {white.X, white.Y, white.Z};
    Xyz out;
    // With blackY 0.02, Y 0 becomes 0.02 and Y 1 stays 0.98 + 0.02 = 1.
    for (int i = 0; i < 3; ++i) out[i] = source[i] * (1 - blackY) + w[i] * blackY;
    return out;
}

}  // namespace sontra52::tools

// Colour arithmetic of the toolkit: sRGB bytes, linear light, CIE XYZ and
// CIELAB under D65 (the proof is an sRGB image, so its white is D65), and
// CIEDE2000 colour differences.
#pragma once

#include <array>
#include <cstdint>

namespace sontra52::tools {

using LinearRgb = std::array<double, 3>;  // sRGB primaries, linear light, 0..1
using Xyz = std::array<double, 3>;        // Y of the paper white = 1
struct Lab {
    double l = 0, a = 0, b = 0;
};

double SrgbToLinear(double encoded);  // both 0..1
double LinearToSrgb(double linear);
LinearRgb LinearFromSrgbBytes(const uint8_t rgb[3]);

Xyz XyzFromLinear(const LinearRgb& rgb);
LinearRgb LinearFromXyz(const Xyz& xyz);
Lab LabFromXyz(const Xyz& xyz);
Xyz XyzFromLab(const Lab& lab);
Lab LabFromLinear(const LinearRgb& rgb);
Lab LabFromSrgbBytes(const uint8_t rgb[3]);

double Chroma(const Lab& lab);
double DeltaE2000(const Lab& x, const Lab& y);

// Black-point compensation onto a print whose black has luminance blackY:
// the source's black (Y 0) lands on it and white stays white.
Xyz CompensateBlack(const Xyz& source, double blackY);

}  // namespace sontra52::tools

// The virtual printer: how the dots of the ink planes look on paper. The proof
// renders with it and the built-in colour tables are made for it, so it is
// the one description of the printer (docs/default-pack.md, "The virtual
// printer").
//
// Each ink is a filter over white paper with a transmittance per sRGB
// primary in linear light. Dots of a dot-size class spread beyond their cell
// (a dot of the large classes stands for more than one cell, as the library's
// dot values assume), so a share of cells with dots covers a larger area of
// paper. Inks overlap at random (dots of different planes fall independently
// of each other): per primary, each plane passes 1 - area x (1 - T) of the
// light, and the planes multiply.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "colour/colour_space.h"

namespace sontra52::tools {

using Transmittance = std::array<double, 3>;

// Transmittances of the inks in the engines' plane order (planes 1, 4 or 6):
// black; cyan, magenta, yellow, black; then light cyan, light magenta. A light
// ink holds a third of its dark partner's dye, as the colour tables assume
// (one unit of dark ink stands for three of light): a solid of light ink
// passes as much light as dark ink on a third of the area.
std::vector<Transmittance> InkTransmittances(int32_t planes);

// Steps of the dot share -> covered area table.
inline constexpr int32_t kCoverageSteps = 1024;

// The area that a share of dots covers, per the library's dot value model:
// at ink level i a dot stands for D[i] / 255 cells, so level i places
// i / D[i] of the cells and covers i / 255 of the paper. Index: share x
// kCoverageSteps.
std::vector<float> CoveredAreaTable(int32_t densityLow, int32_t densityHigh);

// The light reflected by paper under inks of the given covered areas (one
// per plane, 0..1, plane order as above).
LinearRgb PrintedLight(const std::vector<Transmittance>& inks, const double* areas);

}  // namespace sontra52::tools

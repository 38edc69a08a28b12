// How each ink looks on white paper, in the engines' plane order: the share
// of light (linear, 0..1, per red, green and blue) a dot lets through.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sontra52::tools {

using Transmittance = std::array<double, 3>;

// planes: 1, 4 or 6. Light inks hold a third of their dark partner's dye, as
// the colour tables assume (one unit of dark ink stands for three of light):
// a solid of light ink passes as much light as dark ink on a third of the area.
std::vector<Transmittance> InkTransmittances(int32_t planes);

}  // namespace sontra52::tools

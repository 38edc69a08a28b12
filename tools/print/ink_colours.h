// How each ink looks as a solid on white paper (sRGB), in the engines'
// plane order. Light inks carry about a third of their dark partner's dye.
#pragma once

#include <cstdint>
#include <vector>

namespace sontra52::tools {

struct InkColour {
    uint8_t rgb[3];
};

const std::vector<InkColour>& InkColours(int32_t planes);

}  // namespace sontra52::tools

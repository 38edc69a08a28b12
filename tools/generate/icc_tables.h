// Colour tables from CMYK output ICC profiles (through LittleCMS), and a
// CMYK profile of the printer model so the same route can be taken without
// a vendor profile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/color_table_block.h"

namespace sontra52::tools {

struct IccTableOptions {
    int points = 17;         // grid points per axis, 2..32
    bool lightInks = false;  // six channels: cyan and magenta split into dark and light
    int dotClass = 350;      // densityLow: 250, 350 or 500
};

// sRGB to the profile's CMYK with the perceptual intent at every node.
bool BuildTableFromProfile(const std::vector<uint8_t>& profile, const IccTableOptions& options, ColorTable* table,
                           std::string* error);

// An ICC v4 CMYK output profile (Lab PCS) of the printer model: BToA0 samples
// the model through sRGB, AToB0 a simple subtractive forward model. The
// header date is fixed, so the same options give the same bytes.
bool BuildModelProfile(bool glossy, std::vector<uint8_t>* profile, std::string* error);

}  // namespace sontra52::tools

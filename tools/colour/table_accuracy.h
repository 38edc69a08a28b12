// The accuracy a colour table made from a CMYK output profile can be expected
// to reach on that printer: test colours through the table (tetrahedral
// interpolation as the library does), the print mode's ink response, the
// light inks folded into their partners, and the profile's device-to-Lab.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generate/icc_tables.h"
#include "pack/color_table_block.h"

namespace sontra52::tools {

struct DeltaFigures {
    double mean = 0;
    double max = 0;
};

struct TableAccuracy {
    // CIEDE2000 against the input colour itself (gamut limits included)...
    DeltaFigures checkerToInput;
    DeltaFigures grayToInput;
    // ...and against LittleCMS's own transform into the profile and back
    // with the same intent (what the table's grid, split and response cost).
    DeltaFigures checkerToProfile;
    DeltaFigures grayToProfile;
};

// options are those the table was built with (input profile, intent, black
// point compensation, response).
bool MeasureTableAccuracy(const ColorTable& table, const IccTableOptions& options, const std::vector<uint8_t>& profile,
                          TableAccuracy* accuracy, std::string* error);

// The table's channel bytes at an input colour, by tetrahedral interpolation.
void LookUpTable(const ColorTable& table, const double rgb[3], double* out);

}  // namespace sontra52::tools

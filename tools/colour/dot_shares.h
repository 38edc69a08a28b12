// How a print mode turns colour-table bytes into dots: for every byte of one
// table channel alone, the share of cells its plane gets dots in, measured by
// halftoning ramps through the library (density curve, dot values or counts,
// light-ink separation and the engine all included). Dot shares, not covered
// areas (colour/ink_response.h): what a CMYK profile's device values stand
// for when the profile, not the virtual printer, describes the printer.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {

struct DotShares {
    int channels = 0;                            // of the mode's colour table
    std::vector<std::array<double, 256>> share;  // per table channel: byte -> dot share 0..1
};

// Measures all 256 bytes of every channel, one halftone session per channel,
// with the mode's own pack, its colour table replaced by ramp tables.
bool MeasureDotShares(const Pack& pack, const PrintModeChoice& mode, DotShares* shares, std::string* error);

}  // namespace sontra52::tools

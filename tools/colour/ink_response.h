// How a print mode turns colour-table bytes into dots: for every byte of one
// table channel alone, the share of cells its plane gets dots in, measured by
// halftoning ramps through the library (density curve, dot values or counts,
// light-ink separation and the engine all included).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {

struct InkResponse {
    int channels = 0;                            // of the mode's colour table
    std::vector<std::array<double, 256>> share;  // per table channel: byte -> dot share 0..1
};

// Table channel c of a six-channel node (C, c, M, m, Y, K) or a four-channel
// one (C, M, Y, K) lands in this plane of the engines' order.
int PlaneOfChannel(int channels, int channel);

// Measures the mode's response with its own pack, the mode's colour table
// replaced by ramp tables.
bool MeasureInkResponse(const Pack& pack, const PrintModeChoice& mode, InkResponse* response, std::string* error);

}  // namespace sontra52::tools

// Per-ink linearisation measured through the library: patches of one table
// byte on one ink channel (all other channels 0) are printed in a mode, and
// the share of cells with dots is read as covered area on the virtual
// printer. This is what a table byte really prints once the density curve,
// the dot counts and values, the light-ink separation and the engine have
// had their say.
#pragma once

#include <string>
#include <vector>

#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {

struct InkResponse {
    std::vector<int> levels;                // table bytes probed, rising, 0 and 255 included
    std::vector<std::vector<double>> area;  // per table channel: covered area 0..1 per level
};

// levels: table bytes to probe. Channels in the table's order.
bool MeasureInkResponse(const Pack& pack, const PrintModeChoice& mode, const std::vector<int>& levels,
                        InkResponse* response, std::string* error);

// Covered area of every node channel of one probe node, through the mode.
bool MeasureNode(const Pack& pack, const PrintModeChoice& mode, const uint8_t* node, std::vector<double>* planeAreas,
                 std::string* error);

}  // namespace sontra52::tools

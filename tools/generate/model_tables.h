// Colour tables sampled from the printer model.
#pragma once

#include <functional>
#include <vector>

#include "colour/colour_space.h"
#include "pack/color_table_block.h"

namespace sontra52::tools {

enum class InkFamily { Black = 1, FourInks = 4, SixInks = 6 };  // value = channels

// Ink bytes of one node for input (r, g, b).
using NodeFunction = std::function<void(int r, int g, int b, uint8_t* out)>;

// n positions from 0 to 255, evenly spread (16 apart for 17 points).
std::vector<uint8_t> EvenAxis(int points);

// Fills axis and nodes from the function; the gray column becomes the
// black-only rendition and the gray override the table's own gray nodes.
void SampleTable(const std::vector<uint8_t>& axis, int channels, const NodeFunction& node, ColorTable* table);

struct ModelTableDesign {
    InkFamily family = InkFamily::SixInks;
    bool glossy = false;
    int dotClass = 350;  // 250, 350 or 500
    int points = 17;
    bool grayOverride = false;  // table kind 50 with a neutral-gray override
    bool diffusion = false;     // six inks: light bytes written for error diffusion
    // Corrections of the gray nodes' aims, one per node of the gray axis
    // (empty: none), measured by printing the gray ramp through the library:
    // what the model misses of the engines is taken off the aim. Black-only
    // tables use the L* of each, interpolated between the nodes.
    std::vector<Lab> grayAim;
};

ColorTable BuildModelTable(const ModelTableDesign& design);

// The node function of the printer model for an ink family and medium (and,
// for six inks, the halftone method and dot-size class).
NodeFunction ModelNodes(InkFamily family, bool glossy, bool diffusion = false, int dotClass = 350);

}  // namespace sontra52::tools

// The measurement chart: flat sRGB patches printed through the library and
// read off the proof, as a spectrophotometer would read a printed target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour/colour_space.h"
#include "common/session.h"
#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {

struct ChartPatch {
    std::string name;
    uint8_t rgb[3] = {};
};

// 17 neutral steps 0, 16, ..., 240, 255.
std::vector<ChartPatch> GrayRamp();
// 65 neutral steps 0, 4, ..., 252, 255: between the colour tables' gray
// nodes too.
std::vector<ChartPatch> FineGrayRamp();
// The 24 patches of the classic colour checker, in sRGB (D65).
std::vector<ChartPatch> ColourChecker();
// steps^3 patches of an even RGB grid.
std::vector<ChartPatch> RgbGrid(int steps);
// Ramps of the primaries and secondaries (red, green, blue, cyan, magenta,
// yellow), each from white through the full colour to black on the levels
// of RgbGrid(steps): 2 steps - 1 patches per ramp, ramp after ramp.
inline constexpr int kRampColours = 6;
std::vector<ChartPatch> ColourRamps(int steps);

// Side of a measured patch on paper, inches: large enough that the proof
// gives a few dozen pixels inside the patch, away from its edges.
inline constexpr double kPatchInches = 0.12;

// Prints the patches through an open session with lineWidth ChartWidth(mode)
// (a gray mode prints their luminance) and reads the middle of each off the
// proof in CIELAB (D65).
int32_t ChartWidth(const PrintMode& mode);
bool MeasureChart(Session* session, const std::vector<ChartPatch>& patches, std::vector<Lab>* measured,
                  std::string* error);
// The same in a session of its own, opened for the chart in the mode.
bool MeasureChartInMode(const Pack& pack, const PrintModeChoice& mode, const std::vector<ChartPatch>& patches,
                        std::vector<Lab>* measured, std::string* error);

}  // namespace sontra52::tools

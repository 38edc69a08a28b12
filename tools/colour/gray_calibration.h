// Closed-loop correction of the built-in tables' gray axis: the gray ramp is
// printed through the library in every mode of the pack, read off the proof,
// and what each table's gray nodes miss is taken off their aims; a few rounds
// settle what the printer model leaves out of the engines.
#pragma once

#include <string>

#include "generate/default_pack.h"

namespace sontra52::tools {

inline constexpr int kGrayCalibrationRounds = 5;

// The corrections of every six-ink and black-only table of the built-in
// pack, found in rounds: each prints the pack made with the corrections so
// far. The modes that share a table (resolutions, both methods of the black
// ink) share its correction: their mean error is taken off.
// *pack is the built-in pack without corrections; it ends with them.
bool CalibrateGrayAims(int rounds, Pack* pack, GrayAims* aims, std::string* error);

// The built-in pack as shipped: BuildDefaultPack with the corrections of
// kGrayCalibrationRounds rounds.
bool BuildCalibratedPack(Pack* pack, std::string* error);

}  // namespace sontra52::tools

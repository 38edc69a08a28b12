// The built-in pack: everything a host needs to print with one black ink,
// four inks or six inks at 360 to 2880 dpi on two media, with a sample
// calibration. docs/default-pack.md lists its blocks and records.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "colour/colour_space.h"
#include "internal/sontra52_blocks.h"
#include "pack/pack.h"
#include "sontra52.h"

namespace sontra52::tools {

// Ids of the built-in pack.
using blocks::kCalibrationIndexId;
using blocks::kProfileIndexId;
inline constexpr int32_t kCurveSetId = 910;
using blocks::kCurrentLevelsId;
using blocks::kRowMapId;
inline constexpr int32_t kCalibrationHeaderId = SONTRA52_RES_CALIBRATION;

// Profile variants: the number of inks of the printer.
inline constexpr int32_t kBlackVariant = 1;
inline constexpr int32_t kFourInkVariant = 4;
inline constexpr int32_t kSixInkVariant = 6;

// Gray-aim corrections per colour-table id (ModelTableDesign::grayAim).
using GrayAims = std::map<int32_t, std::vector<Lab>>;

// Builds (or replaces) the pack's colour tables with the corrections.
void PutColourTables(const GrayAims& grayAims, Pack* pack);

// Builds the pack from the generators; the same bytes on every run.
Pack BuildDefaultPack(const GrayAims& grayAims = {});

}  // namespace sontra52::tools

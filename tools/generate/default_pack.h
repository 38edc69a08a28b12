// The built-in pack: everything a host needs to print with one black ink,
// four inks or six inks at 360 to 2880 dpi on two media, with a sample
// calibration. docs/default-pack.md lists its blocks and records.
#pragma once

#include <cstdint>

#include "pack/pack.h"

namespace sontra52::tools {

// Ids of the built-in pack.
inline constexpr int32_t kProfileIndexId = 0;
inline constexpr int32_t kCalibrationIndexId = 900;
inline constexpr int32_t kCurveSetId = 910;
inline constexpr int32_t kRowMapId = 980;
inline constexpr int32_t kCurrentLevelsId = 990;
inline constexpr int32_t kCalibrationHeaderId = 512;

// Profile variants: the number of inks of the printer.
inline constexpr int32_t kBlackVariant = 1;
inline constexpr int32_t kFourInkVariant = 4;
inline constexpr int32_t kSixInkVariant = 6;

// Builds the pack from the generators; the same bytes on every run.
Pack BuildDefaultPack();

}  // namespace sontra52::tools

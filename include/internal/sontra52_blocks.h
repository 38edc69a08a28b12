/* The formats of the blocks a host hands to the library: one definition of
   every fixed id, header offset and capacity, shared by the library, which
   reads the blocks, and the toolkit, which writes and checks them. Internal:
   not installed, not part of the host interface (the ResourceTable ids
   SONTRA52_RES_* are, and live in sontra52.h). */
#pragma once

#include <cstdint>

namespace sontra52::blocks {

// Requested ids with a fixed meaning.
inline constexpr int32_t kProfileIndexId = 0;
inline constexpr int32_t kCalibrationIndexId = 900;
inline constexpr int32_t kRowMapId = 980;
inline constexpr int32_t kCurrentLevelsId = 990;

// ResourceTable entries by size: the gamma (a signed 32-bit value), the
// curve table (256 red, green, blue levels) and the channel table.
inline constexpr uint32_t kGammaSize = 4;
inline constexpr uint32_t kCurveTableSize = 768;
inline constexpr uint32_t kChannelTableSize = 1024;

// Colour table: byte offsets of its header (multi-byte values big-endian),
// then three axes, the grid, the gray column and the gray override.
inline constexpr uint32_t kTableKindAt = 15;
inline constexpr uint32_t kTableTypeAt = 24;
inline constexpr uint32_t kDominantTrimAt = 32;
inline constexpr uint32_t kPairShiftAt = 36;
inline constexpr uint32_t kSaturationBoostAt = 39;
inline constexpr uint32_t kPairTrimAt = 42;
inline constexpr uint32_t kDensityLowAt = 48;
inline constexpr uint32_t kDensityHighAt = 50;
inline constexpr uint32_t kReservedAt = 52;
inline constexpr uint32_t kLevelsAt = 64;
inline constexpr uint32_t kPointsAt = 72;
inline constexpr uint32_t kChannelsAt = 75;
inline constexpr uint32_t kAxesAt = 76;
inline constexpr uint32_t kColorTableHeaderSize = kAxesAt;
// The axis tables hold 32 positions; baking converts a grid row of at most
// 32 nodes x 6 channels.
inline constexpr int32_t kMaxGridPoints = 32;
inline constexpr int32_t kMaxTableChannels = 6;

// Profile index and calibration index texts.
inline constexpr uint32_t kIndexMaxRecords = 100;
inline constexpr uint32_t kIndexMaxNameLength = 11;
inline constexpr uint32_t kIndexMaxMethodNames = 12;
inline constexpr uint32_t kIndexMaxMediumNames = 32;
inline constexpr uint32_t kIndexMaxModeNames = 12;
inline constexpr uint32_t kIndexMaxFieldLength = 255;

// Calibration: the header's levels, the channels a calibration holds, and
// the curve set of 21 curves of 256 bytes.
inline constexpr uint8_t kCalibrationLevelLow = 30;
inline constexpr uint8_t kCalibrationLevelHigh = 70;
inline constexpr uint32_t kMaxCalibrationChannels = 20;
inline constexpr uint32_t kCurveSetCurves = 21;
inline constexpr uint32_t kCurveSetSize = kCurveSetCurves * 256;

// Halftone resources: the id list, the grid resource and the dither matrix
// (200 x cells x 255 must fit in 32 bits).
inline constexpr int32_t kMaxListedIds = 15;
inline constexpr int32_t kGridBreakpoints = 32;
inline constexpr int32_t kMatrixCellLimit = 42107;

}  // namespace sontra52::blocks

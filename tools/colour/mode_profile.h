// Characterisation of a print mode as an RGB printer, the way the driver is
// used: an RGB grid of inputs printed through the library and read off the
// proof, written as CGATS target and measurement files (.ti1 / .ti3 in the
// ArgyllCMS flavour) and as an ICC output profile that other tools can
// soft-proof with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour/chart.h"
#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {

struct ModeMeasurement {
    int steps = 0;                    // grid points per RGB axis
    std::vector<ChartPatch> patches;  // RgbGrid(steps), blue fastest
    std::vector<Lab> measured;        // on the proof, relative to its paper white
};

bool MeasureMode(const Pack& pack, const PrintModeChoice& mode, int steps, ModeMeasurement* measurement,
                 std::string* error);

// CGATS texts: the target (device values in percent) and the measurements
// (device values and CIELAB).
std::string FormatTargetFile(const ModeMeasurement& measurement);
std::string FormatMeasurementFile(const ModeMeasurement& measurement, const std::string& description);

// An ICC v2.4 RGB output profile (the version most soft-proofing tools
// read) with Lab PCS: AToB0 and AToB1 are the measured grid (the paper white
// as the PCS white: media-relative), BToA0 and BToA1 its inverse on a
// 33-point Lab grid, clipped to the nearest printable colour. The header
// date is fixed, so the same measurement gives the same bytes.
bool BuildModeProfile(const ModeMeasurement& measurement, const std::string& description, std::vector<uint8_t>* bytes,
                      std::string* error);

// The printed colour of any RGB input by trilinear interpolation in the
// measured grid (what AToB0 holds).
Lab InterpolateMeasurement(const ModeMeasurement& measurement, const double rgb[3]);

}  // namespace sontra52::tools

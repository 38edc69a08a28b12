// A PPD for one printer of a pack: the paper sizes, the options that select
// a print mode (with constraints against combinations no mode serves), the
// colour settings, and the filter that turns CUPS raster into ink planes.
#pragma once

#include <string>

#include "cups/printer_options.h"

namespace sontra52::tools {

// The stream type the filter writes, as CUPS names it.
inline constexpr const char* kPlaneStreamType = "application/vnd.sontra52-planes";
inline constexpr const char* kFilterName = "rastertosontra52";
// Unprintable border of the printers, in points, on every side.
inline constexpr int32_t kHardwareMarginPoints = 9;

struct PpdSettings {
    std::string version;   // the toolkit's, as the PPD's file version
    std::string packPath;  // absolute; empty for the built-in pack
};

std::string WritePpd(const PackPrinter& printer, const PpdSettings& settings);

}  // namespace sontra52::tools

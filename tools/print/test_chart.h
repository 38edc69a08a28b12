// The built-in test chart: gray and colour ramps, saturated patches, skin
// tones and a synthetic photo-like scene, computed for any raster size.
#pragma once

#include <cstdint>

namespace sontra52::tools {

// Physical size of the chart.
inline constexpr double kChartWidthInches = 6.0;
inline constexpr double kChartHeightInches = 4.0;

// The colour at (u, v), both 0..1 across and down the chart, as RGB bytes.
void ChartColour(double u, double v, uint8_t rgb[3]);

// Row y of a width x height raster of the chart: RGB triples, or luminance
// bytes when gray.
void ChartRow(int32_t width, int32_t height, int32_t y, bool gray, uint8_t* out);

}  // namespace sontra52::tools

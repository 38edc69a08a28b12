// Texture figures of halftone patterns from their power spectra.
//
// A pattern's periodogram |DFT|^2 / pixels, averaged over tiles and divided
// by g (1 - g) for the dot share g, is 1 at every frequency for white noise.
// Radial annuli are one frequency sample (1 / tile width) wide: the bin
// (u, v) lies in annulus round(r). Frequencies are on paper: a dot grid with
// `aspect` horizontal dots per vertical dot spacing is measured with the
// horizontal spacing as unit, so a tile of T x T / aspect dots has a square
// grid of bins.
//
// - low-frequency power: the mean over the annuli wholly below the principal
//   frequency f_g = sqrt(min(g, 1 - g) / aspect) of the annuli's mean power,
//   on 256-wide tiles. Blue noise has little there; white noise has 1.
// - peak: the frequency of the annulus of highest mean power.
// - anisotropy: the mean over the annuli inside the spectrum of the variance
//   of power within the annulus over its squared mean, in dB. Its floor is
//   what the same estimate gives for white noise of the same share and tiles
//   (about 0 dB for one tile): a pattern at its floor has no direction.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/resource_blocks.h"

namespace sontra52::tools {

struct BinaryPattern {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> dots;  // 0 or 1, row by row
};

struct TileShape {
    int width = 0;
    int height = 0;
};

struct TextureFigures {
    double level = 0;       // share of dots, g
    double principal = 0;   // f_g, cycles per horizontal dot spacing
    double lowPower = 0;    // 0 when no annulus lies below f_g
    double peak = 0;        // cycles per horizontal dot spacing
    double anisotropy = 0;  // dB
    double floor = 0;       // dB
};

inline constexpr int kLowFrequencyTile = 256;
inline constexpr int kMeasurePage = 1024;

// Low-frequency power and peak of a page from its 256 x 256 / aspect tiles.
void LowFrequencyFigures(const BinaryPattern& page, int aspect, TextureFigures* figures);

// Anisotropy of a page from its tiles of the given shape (averaged), and the
// floor of that estimate: the mean over a few seeded white-noise pages with
// the same size, share and tiles.
void AnisotropyFigures(const BinaryPattern& page, int aspect, TileShape tile, TextureFigures* figures);

// The radially averaged spectrum of a page on the given tiles (averaged),
// annulus by annulus from the first above DC.
struct AnnulusFigures {
    double frequency = 0;   // cycles per horizontal dot spacing
    double power = 0;       // mean normalised power
    double anisotropy = 0;  // variance over squared mean, linear; 0 with fewer than 2 bins
    int bins = 0;
};
std::vector<AnnulusFigures> RadialProfile(const BinaryPattern& page, int aspect, TileShape tile);

// The threshold pattern of a matrix with `dots` dots (rank < dots), and a
// pattern repeated to width x height.
BinaryPattern ThresholdPattern(const DitherMatrix& matrix, int32_t dots);
BinaryPattern TilePattern(const BinaryPattern& pattern, int width, int height);

// All figures of one level of a matrix: the low-frequency power on the
// threshold pattern tiled to 1024 x 1024, the anisotropy on one period.
TextureFigures MatrixLevelFigures(const DitherMatrix& matrix, int aspect, int32_t dots);

// All figures of a printed page: anisotropy on one period where the page
// repeats with a power-of-two period (a dither matrix tiled), on the 256-wide
// tiles otherwise.
TextureFigures PageFigures(const BinaryPattern& page, int aspect);

// The largest share of the first `dots` ranks that one quarter of the matrix
// holds, over its fair share: 1 when the four quarters hold equally many.
double MaxQuarterShare(const DitherMatrix& matrix, int32_t dots);

}  // namespace sontra52::tools

// The characterised printer and its inversion: what colour a node of ink
// amounts prints on the virtual printer through the library's chain, and the
// amounts that print a wanted colour. The built-in colour tables are sampled
// from the inversion.
//
// Through the chain a table byte v of any plane covers v / 255 of the paper:
// the dither engines place v / D[v] of the cells (their dot counts), error
// diffusion dots of value D[v] do the same on average, and dots of the
// dot-size class spread to cover D[v] / 255 cells each. The tables therefore
// need no per-class linearisation once the density curve is kept out (the
// pack's halftone ids lie outside 300..399); `sontra52 profile` measures the
// real chain and shows how closely it follows.
#pragma once

#include <cstdint>

#include "colour/colour_space.h"

namespace sontra52::tools {

struct PrinterDesign {
    int32_t planes = 6;     // 1, 4 or 6
    double inkLimit = 2.0;  // largest C + M + Y + K, in solids (dark-ink units)
};

// The printers of the built-in pack: glossy media take more ink.
PrinterDesign DesignOfPrinter(int32_t planes, bool glossy);

// Ink amounts in solids, dark-ink units 0..1 (a six-ink printer splits cyan
// and magenta into dark and light ink, SplitPair).
struct InkAmounts {
    double c = 0, m = 0, y = 0, k = 0;
};

LinearRgb PrintedAmounts(const PrinterDesign& design, const InkAmounts& amounts);
Lab AmountsColour(const PrinterDesign& design, const InkAmounts& amounts);

// Node bytes of a colour table for the amounts: 1, 4 or 6 channels in the
// table's channel order (C, c, M, m, Y, K for six inks). Six-ink light bytes
// differ between dither and error diffusion (SixInkNode); the dot-size class
// matters only for diffusion.
// The amounts with the caps of the forward model applied, as they are
// stored: a six-ink pair beside black carries no more than the separation
// bounds let it, and what lies over the ink limit is taken off the colour
// inks.
InkAmounts WithinLimits(const PrinterDesign& design, const InkAmounts& amounts);

void AmountsToNode(const PrinterDesign& design, const InkAmounts& amounts, uint8_t* node, bool diffusion = false,
                   int dotClass = 350);

// Gray component (of the colour inks alone, 0..1) where black starts: here
// dither and diffusion agree best at the hand-over, and gray chroma is
// lowest (0.25: chroma 1.96, the two methods 2.39 apart; 0.3: 1.74, 2.05,
// before black rose early; 0.25 with the early rise: 1.09, 1.60; 0.3: 0.76,
// 1.35).
inline constexpr double kBlackStart = 0.3;

struct Inversion {
    PrinterDesign design;
    InkAmounts black;  // the darkest neutral the printer can make
    Lab blackColour;
    double blackY = 0;  // its luminance: the input's black maps onto it
    double blackStart = kBlackStart;
};

Inversion PrepareInversion(const PrinterDesign& design, double blackStart = kBlackStart);

// The reference of an sRGB input on a print whose black has luminance blackY
// (black-point compensation in XYZ, white stays white).
Lab WantedColour(const uint8_t rgb[3], double blackY);

// Amounts that print the target: relative colorimetric inside the gamut; a
// target outside is clipped to the gamut's edge at its hue, giving up
// lightness before chroma. Black follows a smooth gray-component replacement and the
// ink limit. *reached (may be null) gets the colour printed.
InkAmounts InvertColour(const Inversion& inversion, const Lab& target, Lab* reached);

// CIEDE2000 from the target to the colour InvertColour reaches: 0 inside the
// gamut (within rounding), else how far outside.
double DistanceOutside(const Inversion& inversion, const Lab& target);

}  // namespace sontra52::tools

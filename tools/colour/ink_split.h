// How an amount of cyan or magenta (in dark-ink units) is split into dark and
// light ink, and how that split is written for each halftone method.
//
// Light ink alone in the highlights, where single dark dots would show,
// handing over to dark ink through the midtones. Two things of the library
// shape the split:
// - its error-diffusion separation rewrites any node with light + dark +
//   black > 254 (and dark + black > 255, light + 2 (dark + black) > 511);
//   nodes within those bounds pass unchanged, so the split stays within them
//   and dither and diffusion print the same inks. The price: dark + black may
//   not exceed 254, so full black carries no cyan or magenta.
// - error diffusion places light dots for light + dark (a dark dot counting
//   254 against it), while the dark ink is placed by the matrix with fewer
//   dots than that (dots of the larger classes spread): any light ink beside
//   dark ink therefore prints at least the gap between the two. The split
//   never asks for less light area than that floor (in the largest dot-size
//   class), so a diffusion table can print the same areas as a dither table.
#pragma once

#include <cstdint>

namespace sontra52::tools {

// The largest amount (0..255 dark units) a pair can carry beside black k.
double MaxPairAmount(double black);

// Covered areas of a pair, in table bytes of a dither table (area x 255).
struct InkPair {
    double dark = 0;   // 0..255
    double light = 0;  // 0..255, a light solid is a third of a dark one
};

// amount and black in 0..255; amount is first capped at MaxPairAmount(black).
// dark + light / 3 = amount.
InkPair SplitPair(double amount, double black);

// The light byte an error-diffusion table needs beside dark byte `dark` so
// that the light ink covers `lightArea` (0..1) in dot-size class dotClass.
uint8_t DiffusionLightByte(int dark, double lightArea, int dotClass);

// The six table bytes of one node (C, c, M, m, Y, K): amounts in dark-ink
// units 0..255 for cyan and magenta, bytes for yellow and black, written for
// dither (diffusion false) or for error diffusion in a dot-size class.
void SixInkNode(double cyan, double magenta, int yellow, int black, bool diffusion, int dotClass, uint8_t node[6]);

}  // namespace sontra52::tools

// How an amount of cyan or magenta (in dark-ink units) is split into dark and
// light ink: light ink alone in the highlights, where single dark dots would
// show, handing over to dark ink through the midtones. The split keeps every
// node as the library's error-diffusion separation leaves it (light + dark +
// black <= 254, dark + black <= 255, light + 2 (dark + black) <= 511), so
// dither and diffusion print the same inks; the price is that dark + black
// may not exceed 254, so full black carries no cyan or magenta.
#pragma once

namespace sontra52::tools {

// The largest amount (0..255 dark units) a pair can carry beside black k.
double MaxPairAmount(double black);

struct InkPair {
    double dark = 0;   // 0..255
    double light = 0;  // 0..255, one dark unit = three light units
};

// amount and black in 0..255 (bytes); amount is first capped at
// MaxPairAmount(black). dark + light / 3 = amount.
InkPair SplitPair(double amount, double black);

}  // namespace sontra52::tools

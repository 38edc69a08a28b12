// The printer model behind the built-in colour tables: RGB (255 = white) to
// ink amounts (0 = no ink) with gray-component replacement, an ink limit and
// dark/light ink pairs. docs/default-pack.md describes it with its numbers.
#pragma once

#include <cstdint>

namespace sontra52::tools {

struct InkModel {
    int blackStart = 64;  // gray component below which no black is used
    int richBlack = 100;  // each of C, M, Y left under full black on the gray axis
    int inkLimit = 600;   // largest C + M + Y + K (255 each)
};

// Ink models of the two media: plain paper takes less ink.
InkModel PlainPaperModel();
InkModel GlossyModel();
// The gray-override rendition: black from the first step, so neutrals stay
// neutral on ink-balance drift.
InkModel NeutralGrayModel();

struct Cmyk {
    int c = 0, m = 0, y = 0, k = 0;
};

Cmyk CmykFromRgb(const InkModel& model, int r, int g, int b);

// Ink set of the single black ink: darkness from luminance.
uint8_t BlackFromRgb(int r, int g, int b);

// Splits an amount in dark-ink units into dark and light ink, one dark unit
// standing for three light units: light ink alone up to 64, then light hands
// over to dark until 192, dark alone above.
void SplitLightInk(int amount, int* dark, int* light);

// The six inks in node order (dark 1, light 1, dark 2, light 2, single, black
// = C, c, M, m, Y, K). Keeps each pair within what the error-diffusion
// separation indexes: dark + black <= 255 and light + 2 (dark + black) <= 511.
void SixInksFromCmyk(const Cmyk& inks, uint8_t out[6]);

// Black amount of the black-only rendition of gray input level `level`.
uint8_t BlackOnlyGray(int level);

}  // namespace sontra52::tools

/*
 * Builds lists of sRGB patches and measures how a print mode renders them: the patches are laid
 * out eight to a row, halftoned line by line and gathered into a proof image, from which the
 * middle of each is averaged into one Lab value. The builders only make lists; MeasureChart does
 * the printing and reading, and needs a session whose lineWidth is the chart's width.
 * MeasureChartInMode opens such a session, measures in it and closes it. Results come back in
 * patch order, so callers match them to patches by index.
 */
#include "colour/chart.h"

#include <algorithm>
#include <cmath>

#include "common/result_codes.h"
#include "image/image.h"
#include "print/proof.h"

namespace sontra52::tools {
namespace {

// Patch i lies in column i % 8 of row i / 8, both in printing and in reading back, so the chart's
// width does not depend on the number of patches.
constexpr int32_t kChartColumns = 8;

// At least 176 dots, so the window read (three quarters of the patch) holds
// a whole tile of the largest matrix along each axis: the tones next to
// full ink print as a few holes in the tile, and a window with part of a
// tile would miss some.
constexpr int32_t kMinPatchDots = 176;
// The size in inches takes over only at high resolutions: 600 dpi gives 72 dots, raised to 176,
// while 2400 dpi gives 288.
int32_t PatchDots(int32_t dpi) {
    return std::max(kMinPatchDots, static_cast<int32_t>(std::lround(dpi * kPatchInches)));
}

// Neutral steps 0, step, 2 step, ..., up to 255.
std::vector<ChartPatch> NeutralSteps(int step) {
    std::vector<ChartPatch> ramp;
    // A step of 16 runs i from 0 to 16, and the last value, 256, is cut to 255 to fit the byte and
    // end on white.
    for (int i = 0; i <= 256 / step; ++i) {
        const auto v = static_cast<uint8_t>(std::min(255, step * i));
        ramp.push_back({"gray " + std::to_string(v), {v, v, v}});
    }
    return ramp;
}

}  // namespace

std::vector<ChartPatch> GrayRamp() { return NeutralSteps(16); }

std::vector<ChartPatch> FineGrayRamp() { return NeutralSteps(4); }

std::vector<ChartPatch> ColourChecker() {
    return {
        {"dark skin", {115, 82, 68}},   {"light skin", {194, 150, 130}},  {"blue sky", {98, 122, 157}},
        {"foliage", {87, 108, 67}},     {"blue flower", {133, 128, 177}}, {"bluish green", {103, 189, 170}},
        {"orange", {214, 126, 44}},     {"purplish blue", {80, 91, 166}}, {"moderate red", {193, 90, 99}},
        {"purple", {94, 60, 108}},      {"yellow green", {157, 188, 64}}, {"orange yellow", {224, 163, 46}},
        {"blue", {56, 61, 150}},        {"green", {70, 148, 73}},         {"red", {175, 54, 60}},
        {"yellow", {231, 199, 31}},     {"magenta", {187, 86, 149}},      {"cyan", {8, 133, 161}},
        {"white", {243, 243, 242}},     {"neutral 8", {200, 200, 200}},   {"neutral 6.5", {160, 160, 160}},
        {"neutral 5", {122, 122, 121}}, {"neutral 3.5", {85, 85, 85}},    {"black", {52, 52, 52}},
    };
}

// Needs at least 2 steps, since the levels divide by steps - 1. Blue varies fastest, red slowest.
std::vector<ChartPatch> RgbGrid(int steps) {
    std::vector<ChartPatch> grid;
    for (int r = 0; r < steps; ++r) {
        for (int g = 0; g < steps; ++g) {
            for (int b = 0; b < steps; ++b) {
                // The division rounds down: 9 steps give 0, 31, 63, 95, 127, 159, 191, 223 and
                // 255.
                const auto level = [steps](int i) { return static_cast<uint8_t>(i * 255 / (steps - 1)); };
                ChartPatch patch;
                patch.rgb[0] = level(r);
                patch.rgb[1] = level(g);
                patch.rgb[2] = level(b);
                patch.name = "rgb " + std::to_string(patch.rgb[0]) + " " + std::to_string(patch.rgb[1]) + " " +
                             std::to_string(patch.rgb[2]);
                grid.push_back(patch);
            }
        }
    }
    return grid;
}

// Needs at least 2 steps, like RgbGrid. CheckColour cuts the list into equal runs, so the patches
// of one ramp must stay together.
std::vector<ChartPatch> ColourRamps(int steps) {
    static constexpr uint8_t kColours[kRampColours][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                                          {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    static constexpr const char* kNames[kRampColours] = {"red", "green", "blue", "cyan", "magenta", "yellow"};
    std::vector<ChartPatch> ramps;
    for (int c = 0; c < kRampColours; ++c) {
        for (int i = 0; i < 2 * steps - 1; ++i) {
            ChartPatch patch;
            for (int k = 0; k < 3; ++k) {
                // White to the colour (tints), then the colour to black (shades).
                const int full = kColours[c][k];
                // With 9 steps red is white at i = 0, (255, 128, 128) at 4, full at 8, (127, 0, 0)
                // at 12 and black at 16. The full colour belongs to the tints alone, so it appears
                // once.
                const int level =
                    i < steps ? 255 - (255 - full) * i / (steps - 1) : full * (2 * steps - 2 - i) / (steps - 1);
                patch.rgb[k] = static_cast<uint8_t>(level);
            }
            patch.name = std::string(kNames[c]) + " ramp " + std::to_string(i);
            ramps.push_back(patch);
        }
    }
    return ramps;
}

int32_t ChartWidth(const PrintMode& mode) { return kChartColumns * PatchDots(mode.xResolution); }

// On failure it sets error and leaves measured as it was, because the list is cleared only after
// the whole chart has printed.
bool MeasureChart(Session* session, const std::vector<ChartPatch>& patches, std::vector<Lab>* measured,
                  std::string* error) {
    const PrintMode& mode = session->mode;
    const int32_t patchWidth = PatchDots(mode.xResolution);
    const int32_t patchHeight = PatchDots(mode.yResolution);
    const int32_t width = ChartWidth(mode);
    if (mode.lineWidth != width) {
        *error = "the chart needs a session with lineWidth " + std::to_string(width);
        return false;
    }
    // Rounds up, so that 17 patches take 3 rows.
    const int32_t rows = (static_cast<int32_t>(patches.size()) + kChartColumns - 1) / kChartColumns;
    const int32_t height = rows * patchHeight;
    const int32_t planes = PlaneCount(mode);
    const bool gray = mode.sourceFormat == 0;
    // One bit per dot, each plane's row padded to whole bytes.
    const int32_t rowBytes = (width + 7) / 8;

    ProofRenderer proof;
    StartProof(planes, width, height, mode.xResolution, mode.yResolution, session->lut->densityLow,
               session->lut->densityHigh, &proof);
    std::vector<uint8_t> proofImage(static_cast<size_t>(proof.proofWidth) * proof.proofHeight * 3, 255);
    std::vector<uint8_t> source(static_cast<size_t>(width) * (gray ? 1 : 3));
    std::vector<uint8_t> dots(static_cast<size_t>(rowBytes) * planes);
    int32_t proofRow = 0;
    // Rows go strictly from top to bottom: error diffusion carries its error downwards, and the
    // proof gathers successive rows.
    for (int32_t y = 0; y < height; ++y) {
        const int32_t chartRow = y / patchHeight;
        for (int32_t x = 0; x < width; ++x) {
            // The last chart row may have more cells than patches; an index past the end prints
            // white.
            const size_t index = static_cast<size_t>(chartRow) * kChartColumns + x / patchWidth;
            const uint8_t white[3] = {255, 255, 255};
            const uint8_t* rgb = index < patches.size() ? patches[index].rgb : white;
            if (gray) {
                source[x] = Luminance(rgb[0], rgb[1], rgb[2]);
            } else {
                std::copy(rgb, rgb + 3, source.begin() + 3 * x);
            }
        }
        const int32_t code = Halftone(session->halftone, source.data(), dots.data(), rowBytes, 0,
                                      static_cast<uint32_t>(width), 0, 0, static_cast<uint32_t>(y), 0, 0);
        if (code != SONTRA52_OK) {
            *error = "Halftone on chart row " + std::to_string(y) + " failed with " + DescribeResult(code);
            return false;
        }
        uint8_t* out = proofImage.data() + static_cast<size_t>(proofRow) * proof.proofWidth * 3;
        // The same output row is passed until AddProofRow reports it finished, as one proof row
        // covers boxHeight chart rows.
        if (AddProofRow(&proof, dots.data(), rowBytes, out)) ++proofRow;
    }
    // Finishes a last proof row that got fewer chart rows than a full box. Without the test, the
    // pointer would lie past the image when all rows are already done.
    if (proofRow < proof.proofHeight) {
        FlushProof(&proof, proofImage.data() + static_cast<size_t>(proofRow) * proof.proofWidth * 3);
    }

    // Each patch without its outer eighths (where error diffusion settles
    // after the neighbour), in proof pixels, averaged in linear light. The
    // window must hold enough of the dither's last-placed holes to read the
    // tones next to full ink.
    measured->clear();
    for (size_t i = 0; i < patches.size(); ++i) {
        const int32_t x0 = static_cast<int32_t>(i % kChartColumns) * patchWidth;
        const int32_t y0 = static_cast<int32_t>(i / kChartColumns) * patchHeight;
        // The + 1 skips the proof pixel that may straddle the window's left edge, and the
        // rounded-down px1 is exclusive, which drops the one at the right. With 176-dot patches
        // and boxes 4 wide, column 1 reads pixels 50 to 81, dots 200 to 327 of a window from 198
        // to 329. The max keeps one pixel when the boxes are large.
        const int32_t px0 = (x0 + patchWidth / 8) / proof.boxWidth + 1;
        const int32_t px1 = std::max(px0 + 1, (x0 + 7 * patchWidth / 8) / proof.boxWidth);
        const int32_t py0 = (y0 + patchHeight / 8) / proof.boxHeight + 1;
        const int32_t py1 = std::max(py0 + 1, (y0 + 7 * patchHeight / 8) / proof.boxHeight);
        LinearRgb sum{0, 0, 0};
        int32_t count = 0;
        for (int32_t py = py0; py < py1 && py < proof.proofHeight; ++py) {
            for (int32_t px = px0; px < px1 && px < proof.proofWidth; ++px) {
                // Half black and half white pixels average to L* about 76 this way; averaging
                // their sRGB bytes would give about 53.
                const LinearRgb light =
                    LinearFromSrgbBytes(proofImage.data() + (static_cast<size_t>(py) * proof.proofWidth + px) * 3);
                for (int k = 0; k < 3; ++k) sum[k] += light[k];
                ++count;
            }
        }
        for (double& s : sum) s /= std::max(count, 1);
        measured->push_back(LabFromLinear(sum));
    }
    return true;
}

bool MeasureChartInMode(const Pack& pack, const PrintModeChoice& mode, const std::vector<ChartPatch>& patches,
                        std::vector<Lab>* measured, std::string* error) {
    // The width must come from the same mode as the session, or MeasureChart refuses it.
    const SessionOptions options = SessionOptionsFor(mode, ChartWidth(mode.mode));
    Session session;
    if (!OpenSession(pack, options, &session, error)) return false;
    const bool ok = MeasureChart(&session, patches, measured, error);
    // Closed whether or not the measurement succeeded; only a session that failed to open returns
    // earlier.
    CloseSession(&session);
    return ok;
}

}  // namespace sontra52::tools

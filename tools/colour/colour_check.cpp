/*
 * Prints charts through a mode and turns the measured Lab values into error figures. CheckColour
 * puts neutral steps, checker patches and colour ramps into one chart, then splits the results by
 * position; CheckFineGray prints a longer neutral ramp on its own. Both take the print's black
 * from the first patch and map the references onto it, so black must stay first in the ramps.
 */
#include "colour/colour_check.h"

#include <algorithm>
#include <cstdio>

#include "image/image.h"

namespace sontra52::tools {
namespace {

// An empty list gives 0, so inGamutMean is 0 when no checker patch is within reach.
double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// A gray mode prints the luminance byte: the reference is that gray.
Lab WantedGray(const ChartPatch& patch, double blackY) {
    uint8_t rgb[3];
    std::fill(rgb, rgb + 3, Luminance(patch.rgb[0], patch.rgb[1], patch.rgb[2]));
    return WantedColour(rgb, blackY);
}

}  // namespace

PrinterDesign DesignOfMode(const PrintModeChoice& mode) {
    // The medium is matched by its exact name; any other name selects the design for a medium that
    // is not glossy.
    return DesignOfPrinter(mode.inks, mode.record.mediumName == "Glossy");
}

// On failure figures stays at its defaults, since it is reset first and filled only after the
// chart has been measured.
bool CheckColour(const Pack& pack, const PrintModeChoice& mode, ColourFigures* figures, std::string* error,
                 int rampSteps) {
    *figures = ColourFigures{};
    const bool colour = mode.mode.sourceFormat != 0;
    std::vector<ChartPatch> patches = GrayRamp();
    const size_t grays = patches.size();
    const std::vector<ChartPatch> checkerPatches = ColourChecker();
    // One step counts as none, because ColourRamps would divide by zero.
    const std::vector<ChartPatch> rampPatches = rampSteps > 1 ? ColourRamps(rampSteps) : std::vector<ChartPatch>{};
    if (colour) {
        // The order fixes the slices below: grays at 0 to 16, checker at 17 to 40 and, with 9 ramp
        // steps, ramps at 41 to 142.
        patches.insert(patches.end(), checkerPatches.begin(), checkerPatches.end());
        patches.insert(patches.end(), rampPatches.begin(), rampPatches.end());
    }
    std::vector<Lab> measured;
    if (!MeasureChartInMode(pack, mode, patches, &measured, error)) return false;

    const double blackY = XyzFromLab(measured[0])[1];
    GrayFigures& gray = figures->gray;
    std::vector<double> deltaE;
    std::vector<double> chroma;
    gray.lightnessRises = true;
    for (size_t i = 0; i < grays; ++i) {
        gray.measured.push_back(measured[i]);
        gray.wanted.push_back(WantedGray(patches[i], blackY));
        deltaE.push_back(DeltaE2000(gray.measured.back(), gray.wanted.back()));
        chroma.push_back(Chroma(measured[i]));
        // Equal lightness counts as a failure too, so a flat clears the flag.
        if (i > 0 && !(measured[i].l > measured[i - 1].l)) gray.lightnessRises = false;
    }
    gray.deltaEMean = Mean(deltaE);
    gray.deltaEMax = *std::max_element(deltaE.begin(), deltaE.end());
    gray.chromaMean = Mean(chroma);
    gray.chromaMax = *std::max_element(chroma.begin(), chroma.end());
    // A gray mode has printed only the neutral steps; checker and ramps stay empty, which
    // PrintFigures tests for.
    if (!colour) return true;

    CheckerFigures& checker = figures->checker;
    const std::vector<ChartPatch>& names = checkerPatches;
    const Inversion gamut = PrepareInversion(DesignOfMode(mode));
    std::vector<double> inside;
    const size_t checkerEnd = grays + checkerPatches.size();
    for (size_t i = grays; i < checkerEnd; ++i) {
        const ChartPatch& patch = names[i - grays];
        checker.measured.push_back(measured[i]);
        checker.wanted.push_back(WantedColour(patch.rgb, blackY));
        const double d = DeltaE2000(checker.measured.back(), checker.wanted.back());
        checker.deltaE.push_back(d);
        // Reach is judged against the printer's own black, not the print's.
        const double beyond = DistanceOutside(gamut, WantedColour(patch.rgb, gamut.blackY));
        if (beyond > 0) {
            char text[96];
            std::snprintf(text, sizeof text, "%s (%.1f outside)", patch.name.c_str(), beyond);
            checker.outside.push_back(text);
        } else {
            inside.push_back(d);
        }
    }
    checker.deltaEMean = Mean(checker.deltaE);
    // Sorts a copy, because checker.deltaE must stay in patch order.
    std::vector<double> sorted = checker.deltaE;
    std::sort(sorted.begin(), sorted.end());
    // The nearest rank: for 24 patches 0.95 * 23 + 0.5 is 22.35, so index 22, the second largest.
    checker.deltaEP95 = sorted[static_cast<size_t>(0.95 * static_cast<double>(sorted.size() - 1) + 0.5)];
    checker.inGamutMean = Mean(inside);

    if (rampPatches.empty()) return true;
    RampFigures& ramps = figures->ramps;
    ramps.measured.assign(measured.begin() + static_cast<std::ptrdiff_t>(checkerEnd), measured.end());
    const size_t perRamp = ramps.measured.size() / kRampColours;
    // Above any possible fall in L*, so the first pair sets both the value and its name.
    ramps.smallestFall = 1e9;
    for (size_t r = 0; r < kRampColours; ++r) {
        bool falls = true;
        // Starts at the ramp's second patch: comparing its first, white, with the black that ends
        // the previous ramp would record a large false rise.
        for (size_t i = r * perRamp + 1; i < (r + 1) * perRamp; ++i) {
            const Lab& before = ramps.measured[i - 1];
            const Lab& after = ramps.measured[i];
            const double fall = before.l - after.l;
            const double step = DeltaE2000(before, after);
            if (!(fall > 0)) falls = false;
            if (fall < ramps.smallestFall) {
                ramps.smallestFall = fall;
                // A pair is named after its later, darker patch.
                ramps.smallestAt = rampPatches[i].name;
            }
            if (step > ramps.largestStep) {
                ramps.largestStep = step;
                ramps.largestAt = rampPatches[i].name;
            }
        }
        if (falls) ++ramps.falling;
    }
    return true;
}

bool CheckFineGray(const Pack& pack, const PrintModeChoice& mode, FineGrayFigures* figures, std::string* error) {
    *figures = FineGrayFigures{};
    const std::vector<ChartPatch> ramp = FineGrayRamp();
    std::vector<Lab> measured;
    if (!MeasureChartInMode(pack, mode, ramp, &measured, error)) return false;
    const double blackY = XyzFromLab(measured[0])[1];
    std::vector<double> deltaE;
    for (size_t i = 0; i < ramp.size(); ++i) {
        deltaE.push_back(DeltaE2000(measured[i], WantedGray(ramp[i], blackY)));
        // The strict comparison keeps the lowest input among equal errors. The patches are
        // neutral, so rgb[0] stands for all three channels.
        if (deltaE.back() > figures->deltaEMax) {
            figures->deltaEMax = deltaE.back();
            figures->worstInput = ramp[i].rgb[0];
        }
    }
    figures->deltaEMean = Mean(deltaE);
    return true;
}

}  // namespace sontra52::tools

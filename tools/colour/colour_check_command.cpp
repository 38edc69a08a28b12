// sontra52 colour-check: how accurately the pack's modes print colour.
#include <cstdio>

#include "colour/colour_check.h"
#include "colour/mode_lookup.h"
#include "commands.h"
#include "common/args.h"

namespace sontra52::tools {
namespace {

// Prints one mode's summary and, with details, a line per patch. Sections whose measurements are
// empty are left out, so a gray mode shows only its two gray lines. Pairs joined by a slash are
// mean and maximum, except the checker's, which are mean and 95th percentile.
void PrintFigures(const PrintModeChoice& mode, const ColourFigures& f, const FineGrayFigures& fine, bool details) {
    const GrayFigures& g = f.gray;
    std::printf("%-46s gray dE00 %5.2f / %5.2f  C* %5.2f / %5.2f  L* %-6s", mode.name.c_str(), g.deltaEMean,
                g.deltaEMax, g.chromaMean, g.chromaMax, g.lightnessRises ? "rises" : "FLAT");
    if (!f.checker.deltaE.empty()) {
        std::printf("  checker dE00 %5.2f / p95 %5.2f  in gamut %5.2f", f.checker.deltaEMean, f.checker.deltaEP95,
                    f.checker.inGamutMean);
    }
    std::printf("\n");
    std::printf("    gray in 65 steps (between the table's nodes too): dE00 %.2f / %.2f (input %d)\n", fine.deltaEMean,
                fine.deltaEMax, fine.worstInput);
    if (!f.ramps.measured.empty()) {
        std::printf("    ramps: L* falls in %d/%d, smallest fall %.2f (%s), largest step dE00 %.2f (%s)\n",
                    f.ramps.falling, kRampColours, f.ramps.smallestFall, f.ramps.smallestAt.c_str(),
                    f.ramps.largestStep, f.ramps.largestAt.c_str());
    }
    if (!f.checker.outside.empty()) {
        std::printf("    outside the gamut:");
        for (const std::string& name : f.checker.outside) std::printf(" %s;", name.c_str());
        std::printf("\n");
    }
    if (!details) return;
    // The figures hold no patch names, so the lists are built again and matched by index. This
    // works only while CheckColour prints the same lists in the same order.
    const std::vector<ChartPatch> ramp = GrayRamp();
    for (size_t i = 0; i < g.measured.size(); ++i) {
        std::printf("    %-12s L* %6.2f a* %6.2f b* %6.2f   wanted L* %6.2f\n", ramp[i].name.c_str(), g.measured[i].l,
                    g.measured[i].a, g.measured[i].b, g.wanted[i].l);
    }
    const std::vector<ChartPatch> checker = ColourChecker();
    for (size_t i = 0; i < f.checker.measured.size(); ++i) {
        const Lab& m = f.checker.measured[i];
        const Lab& w = f.checker.wanted[i];
        std::printf("    %-14s L* %6.2f a* %6.2f b* %6.2f   wanted %6.2f %6.2f %6.2f   dE00 %5.2f\n",
                    checker[i].name.c_str(), m.l, m.a, m.b, w.l, w.a, w.b, f.checker.deltaE[i]);
    }
    // Must use the step count that CheckColour was called with, here its default; another count
    // would put wrong names beside the values.
    const std::vector<ChartPatch> ramps = ColourRamps(kCheckRampSteps);
    for (size_t i = 0; i < f.ramps.measured.size() && i < ramps.size(); ++i) {
        const Lab& m = f.ramps.measured[i];
        std::printf("    %-16s L* %6.2f a* %6.2f b* %6.2f  C* %6.2f\n", ramps[i].name.c_str(), m.l, m.a, m.b,
                    Chroma(m));
    }
}

}  // namespace

// Bad arguments return kExitUsage before any pack is loaded, and a failed measurement returns
// kExitFailure.
int RunColourCheck(int argc, char** argv) {
    std::string packPath;
    std::string modeName;
    bool all = false;
    bool details = false;
    std::string error;
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        std::string value;
        const char* arg = argv[cursor.index];
        // Help ends the run as soon as it is reached, but a bad argument before it is reported
        // first.
        if (IsHelp(arg)) {
            std::fputs(
                "usage: sontra52 colour-check MODE|--all [--details] [--pack PACK]\n\n"
                "Prints a chart of 17 neutral steps and the 24 colour-checker patches (sRGB)\n"
                "through the library in a mode, reads it off the proof in CIELAB (D65) and\n"
                "compares with the input, its black mapped onto the print's black. Shows\n"
                "gray CIEDE2000 mean / max, gray chroma mean / max, whether L* rises at\n"
                "every step, colour-checker CIEDE2000 mean / 95th percentile and the mean\n"
                "over the patches inside the printer's gamut, naming the others; and ramps\n"
                "of the primaries and secondaries from white through the colour to black:\n"
                "in how many L* falls at every step, the smallest fall and the largest\n"
                "step between neighbours (a flat or a jump); and a gray ramp of 65 steps,\n"
                "whose mean / max CIEDE2000 shows how the engines print between the colour\n"
                "table's gray nodes.\n"
                "--details lists every patch.\n",
                stdout);
            return kExitOk;
        }
        if (TakeOption(&cursor, "--pack", &value, &error)) {
            packPath = value;
        } else if (TakeFlag(&cursor, "--all")) {
            all = true;
        } else if (TakeFlag(&cursor, "--details")) {
            // The first argument without a leading dash is the mode; a second one falls through to
            // the unknown-argument error.
            details = true;
        } else if (error.empty() && arg[0] != '-' && modeName.empty()) {
            // The branches from here on test error first, so that a message already set by
            // TakeOption is not replaced by a less exact one.
            modeName = arg;
        } else if (error.empty()) {
            error = std::string("unknown argument '") + arg + "' (see sontra52 colour-check --help)";
        }
        if (!error.empty()) {
            ReportError(error);
            return kExitUsage;
        }
    }
    // True when both or neither were given: --all with a name compares true with true, and no
    // argument at all compares false with false.
    if (all == !modeName.empty()) {
        ReportError("colour-check needs one MODE or --all (see sontra52 colour-check --help)");
        return kExitUsage;
    }
    PackModes packModes;
    const PrintModeChoice* mode = nullptr;
    if (const int status = LoadPackAndMode(packPath, modeName, &packModes, &mode); status != kExitOk) return status;
    std::vector<const PrintModeChoice*> chosen;
    if (all) {
        // These pointers refer into packModes.modes, so packModes must outlive the loop below and
        // its list must not change.
        for (const PrintModeChoice& m : packModes.modes) chosen.push_back(&m);
    } else {
        // The looked-up mode is used only here; with --all the name passed to the lookup was
        // empty.
        chosen.push_back(mode);
    }
    for (const PrintModeChoice* each : chosen) {
        ColourFigures figures;
        FineGrayFigures fine;
        // Each mode prints two charts, each in a session of its own. The second is skipped when
        // the first fails, so error holds the message of the one that failed.
        if (!CheckColour(*packModes.pack, *each, &figures, &error) ||
            !CheckFineGray(*packModes.pack, *each, &fine, &error)) {
            ReportError(each->name + ": " + error);
            // The first failing mode ends the run: figures already printed for earlier modes
            // stand, and later modes are not measured.
            return kExitFailure;
        }
        PrintFigures(*each, figures, fine, details);
        // Shows each mode's figures as soon as they are ready, even when the output goes to a file
        // or a pipe, where it would otherwise stay buffered.
        std::fflush(stdout);
    }
    return kExitOk;
}

}  // namespace sontra52::tools

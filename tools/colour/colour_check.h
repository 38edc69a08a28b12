// The accuracy of a print mode: a chart of neutral steps and colour-checker
// patches printed through the library and compared on the proof with the
// sRGB input, the input's black mapped onto the print's black.
#pragma once

#include <string>
#include <vector>

#include "colour/chart.h"
#include "colour/printer_inversion.h"
#include "print/print_modes.h"

namespace sontra52::tools {

struct GrayFigures {
    std::vector<Lab> measured;  // per step of GrayRamp()
    std::vector<Lab> wanted;
    double deltaEMean = 0, deltaEMax = 0;
    double chromaMean = 0, chromaMax = 0;
    bool lightnessRises = false;  // L* strictly increasing with the input
};

struct CheckerFigures {
    std::vector<Lab> measured;  // per patch of ColourChecker()
    std::vector<Lab> wanted;
    std::vector<double> deltaE;
    double deltaEMean = 0, deltaEP95 = 0;
    double inGamutMean = 0;            // over the patches the printer can reach
    std::vector<std::string> outside;  // "name (dE)" of the others
};

// The colour ramps (ColourRamps): L* should fall at every step from white
// through the colour to black, without flats or jumps.
struct RampFigures {
    std::vector<Lab> measured;          // per patch of ColourRamps(steps)
    int falling = 0;                    // ramps whose L* falls at every step
    double smallestFall = 0;            // smallest L* fall between neighbours (< 0: a rise)
    double largestStep = 0;             // largest CIEDE2000 between neighbours
    std::string smallestAt, largestAt;  // "ramp i"
};

struct ColourFigures {
    GrayFigures gray;
    CheckerFigures checker;  // empty for gray modes
    RampFigures ramps;       // empty for gray modes
};

// The fine gray ramp (FineGrayRamp): how the engines print between the
// table's gray nodes, where they mix the bytes of two nodes.
struct FineGrayFigures {
    double deltaEMean = 0, deltaEMax = 0;
    int worstInput = 0;
};
bool CheckFineGray(const Pack& pack, const PrintModeChoice& mode, FineGrayFigures* figures, std::string* error);

// Levels of the colour ramps that colour-check prints (17 patches a ramp).
inline constexpr int kCheckRampSteps = 9;

// Prints and measures the charts in one mode of the pack; the colour ramps
// on rampSteps levels (none for 0).
bool CheckColour(const Pack& pack, const PrintModeChoice& mode, ColourFigures* figures, std::string* error,
                 int rampSteps = kCheckRampSteps);

// The virtual printer of a mode's ink set and medium, as the built-in tables
// were made for it.
PrinterDesign DesignOfMode(const PrintModeChoice& mode);

}  // namespace sontra52::tools

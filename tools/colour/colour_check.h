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

struct ColourFigures {
    GrayFigures gray;
    CheckerFigures checker;  // empty for gray modes
};

// Prints and measures the charts in one mode of the pack.
bool CheckColour(const Pack& pack, const PrintModeChoice& mode, ColourFigures* figures, std::string* error);

// The virtual printer of a mode's ink set and medium, as the built-in tables
// were made for it.
PrinterDesign DesignOfMode(const PrintModeChoice& mode);

}  // namespace sontra52::tools

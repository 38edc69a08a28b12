// The proof: ink planes rendered as a person would see the print, at about
// screen resolution. Per proof pixel, each ink's share of dots is turned into
// the area its dots cover (dots of a large dot-size class spread beyond their
// cell, by the same density model the library places them with), and the
// inks' transmittances multiply in linear light over white paper.
#pragma once

#include <cstdint>
#include <vector>

#include "print/ink_colours.h"

namespace sontra52::tools {

// The proof's target resolution in dots per inch.
inline constexpr int32_t kProofDpi = 150;
// Steps of the dot share -> covered area table.
inline constexpr int32_t kCoverageSteps = 1024;

struct ProofRenderer {
    int32_t planes = 0;
    int32_t pageWidth = 0;
    int32_t boxWidth = 1;   // page dots per proof pixel, across
    int32_t boxHeight = 1;  // and down
    int32_t proofWidth = 0;
    int32_t proofHeight = 0;
    std::vector<Transmittance> inks;
    std::vector<float> coveredArea;    // dot share in kCoverageSteps -> covered area 0..1
    std::vector<int32_t> proofColumn;  // page column -> proof column
    std::vector<uint32_t> dots;        // planes per proof column, the band being collected
    std::vector<uint32_t> cells;       // page dots per proof column in the band
    int32_t bandRows = 0;
};

// planes: 1, 4 or 6 in the engines' plane order; densityLow and densityHigh
// are the CmLut's (percent at no ink and at full ink).
void StartProof(int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi, int32_t yDpi, int32_t densityLow,
                int32_t densityHigh, ProofRenderer* proof);
// One page row: plane k's packed bits at rowPlanes + k x planeStride.
// Returns true when a proof row is complete and written to rgbOut (3 x proofWidth).
bool AddProofRow(ProofRenderer* proof, const uint8_t* rowPlanes, int32_t planeStride, uint8_t* rgbOut);
// After the last page row: true when a partial band is left and written.
bool FlushProof(ProofRenderer* proof, uint8_t* rgbOut);

// The area that a share of dots covers, per the library's dot value model:
// at ink level i a dot stands for D[i] / 255 cells, so level i places
// i / D[i] of the cells and covers i / 255 of the paper.
std::vector<float> CoveredAreaTable(int32_t densityLow, int32_t densityHigh);

}  // namespace sontra52::tools

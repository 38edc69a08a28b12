// The proof: ink planes rendered on the virtual printer as a person would see
// the print, at about screen resolution. Per proof pixel, each ink's share of
// dots becomes the light its covered area passes (a table per plane), the
// planes multiply, and a table turns linear light into sRGB bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/virtual_printer.h"

namespace sontra52::tools {

// The proof's target resolution in dots per inch.
inline constexpr int32_t kProofDpi = 150;
// Page dots in one proof pixel at the least: low resolutions get a coarser
// proof rather than a tone that depends on the proof's pixel size.
inline constexpr int32_t kMinProofCells = 25;
// Steps of the linear light -> sRGB byte table: fine enough that the darkest
// shadows step by less than one output level.
inline constexpr int32_t kLightSteps = 16384;

// A proof column's page columns as bytes of a packed row: the first and last
// byte and the masks of their bits that belong to the column (one byte: both
// masks in firstMask).
struct ProofSpan {
    int32_t firstByte = 0;
    int32_t lastByte = 0;
    uint8_t firstMask = 0;
    uint8_t lastMask = 0;
    uint32_t cells = 0;  // page columns
};

// The dots of the proof row being collected, per proof column: page rows add
// theirs until a box height is full. Shared by every proof's colour model.
struct ProofBand {
    int32_t planes = 0;
    int32_t pageWidth = 0;
    int32_t boxWidth = 1;   // page dots per proof pixel, across
    int32_t boxHeight = 1;  // and down
    int32_t proofWidth = 0;
    int32_t proofHeight = 0;
    std::vector<ProofSpan> spans;  // per proof column
    std::vector<uint32_t> dots;    // planes per proof column, the band being collected
    std::vector<uint32_t> cells;   // page dots per proof column in the band
    int32_t bandRows = 0;
};

// The geometry of ProofBox for a page, the band empty.
void StartProofBand(int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi, int32_t yDpi, ProofBand* band);
// One page row: plane k's packed bits at rowPlanes + k x planeStride. True
// when the band holds a whole box height and its proof row is due.
bool AddProofBandRow(ProofBand* band, const uint8_t* rowPlanes, int32_t planeStride);
// Empties the band once its proof row is written.
void ClearProofBand(ProofBand* band);

// Proof rows of `rows` page rows, each the planes planeStride apart, through
// a proof's add and flush: the rows written to rgbRows.
template <typename Renderer, typename Add, typename Flush>
int32_t ProofRowsOfBand(Renderer* proof, Add add, Flush flush, const uint8_t* dots, int32_t rows, int32_t planeStride,
                        uint8_t* rgbRows) {
    const std::size_t dotsRowBytes = static_cast<std::size_t>(planeStride) * proof->planes;
    const std::size_t proofRowBytes = static_cast<std::size_t>(proof->proofWidth) * 3;
    int32_t written = 0;
    for (int32_t r = 0; r < rows; ++r) {
        if (add(proof, dots + dotsRowBytes * r, planeStride, rgbRows + proofRowBytes * written)) written += 1;
    }
    if (flush(proof, rgbRows + proofRowBytes * written)) written += 1;
    return written;
}

struct ProofRenderer : ProofBand {
    // Per plane and dot share in kCoverageSteps: the light passed, per primary.
    std::vector<std::array<float, 3>> passedLight;
    std::vector<uint8_t> encoded;  // linear light in kLightSteps -> sRGB byte
};

// Page dots per proof pixel for a resolution: the same length on paper across
// and down, so the proof keeps the page's aspect, near kProofDpi.
void ProofBox(int32_t xDpi, int32_t yDpi, int32_t* boxWidth, int32_t* boxHeight);

// planes: 1, 4 or 6 in the engines' plane order; densityLow and densityHigh
// are the CmLut's (percent at no ink and at full ink).
void StartProof(int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi, int32_t yDpi, int32_t densityLow,
                int32_t densityHigh, ProofRenderer* proof);
// One page row: plane k's packed bits at rowPlanes + k x planeStride.
// Returns true when a proof row is complete and written to rgbOut (3 x proofWidth).
bool AddProofRow(ProofRenderer* proof, const uint8_t* rowPlanes, int32_t planeStride, uint8_t* rgbOut);
// After the last page row: true when a partial band is left and written.
bool FlushProof(ProofRenderer* proof, uint8_t* rgbOut);

}  // namespace sontra52::tools

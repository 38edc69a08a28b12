// The proof: ink planes rendered as a person would see the print, each dot
// multiplying the paper's light by its ink's transmittance, box-averaged in
// linear light down to screen resolution.
#pragma once

#include <cstdint>
#include <vector>

namespace sontra52::tools {

// The proof's target resolution in dots per inch.
inline constexpr int32_t kProofDpi = 150;

struct ProofRenderer {
    int32_t planes = 0;
    int32_t pageWidth = 0;
    int32_t boxWidth = 1;   // page dots per proof pixel, across
    int32_t boxHeight = 1;  // and down
    int32_t proofWidth = 0;
    int32_t proofHeight = 0;
    std::vector<uint16_t> comboLight;  // 3 linear-light values per combination of dots
    std::vector<int32_t> proofColumn;  // page column -> proof column
    std::vector<uint32_t> sums;        // 3 per proof column, the band being collected
    std::vector<uint32_t> counts;      // dots per proof column in the band
    std::vector<uint8_t> encode;       // linear light / 16 -> sRGB byte
    int32_t bandRows = 0;
};

// planes: 1, 4 or 6 in the engines' plane order.
void StartProof(int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi, int32_t yDpi,
                ProofRenderer* proof);
// One page row: plane k's packed bits at rowPlanes + k x planeStride.
// Returns true when a proof row is complete and written to rgbOut (3 x proofWidth).
bool AddProofRow(ProofRenderer* proof, const uint8_t* rowPlanes, int32_t planeStride, uint8_t* rgbOut);
// After the last page row: true when a partial band is left and written.
bool FlushProof(ProofRenderer* proof, uint8_t* rgbOut);

}  // namespace sontra52::tools

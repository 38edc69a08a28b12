// The proof through a CMYK output profile: each proof pixel's dot share per
// plane, light inks folded into their dark partners at a third (one dark unit
// stands for three light), is the device value the profile's device-to-colour
// table turns into the print's colour (LittleCMS, relative colorimetric, so
// paper white shows as white). Used when the colour table was made from that
// profile (make-table --icc): the profile, not the virtual printer, then
// describes the printer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "print/proof.h"

namespace sontra52::tools {

// CMYK amounts 0..1 from dot shares in the engines' plane order (1, 4 or 6
// planes: K; C M Y K; C M Y K c m).
void CmykOfPlanes(const double* shares, int32_t planes, double cmyk[4]);

// A CMYK output profile opened for proofing.
struct ProofProfile {
    std::shared_ptr<void> transform;  // CMYK 16-bit -> sRGB 8-bit
};

// False with *error when the bytes are no CMYK profile LittleCMS can proof with.
bool OpenProofProfile(const std::vector<uint8_t>& bytes, ProofProfile* profile, std::string* error);

struct ProfileProofRenderer : ProofBand {
    ProofProfile profile;
    std::vector<uint16_t> cmyk;  // per proof column
};

// The same geometry as the virtual printer's proof (ProofBox of print/proof.h).
void StartProfileProof(const ProofProfile& profile, int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi,
                       int32_t yDpi, ProfileProofRenderer* proof);
// As AddProofRow and FlushProof of proof.h.
bool AddProfileProofRow(ProfileProofRenderer* proof, const uint8_t* rowPlanes, int32_t planeStride, uint8_t* rgbOut);
bool FlushProfileProof(ProfileProofRenderer* proof, uint8_t* rgbOut);

// The proof of a band of page rows through the profile, as PageOptions::proof
// of print/print_page.h draws it: dots holds `rows` rows, each the planes
// planeStride apart; returns the proof rows written to rgbRows. Bands may be
// drawn on several threads at once.
using ProfileProofBands =
    std::function<int32_t(const uint8_t* dots, int32_t rows, int32_t planeStride, uint8_t* rgbRows)>;
ProfileProofBands ProofBandsThroughProfile(const ProofProfile& profile, int32_t planes, int32_t pageWidth, int32_t xDpi,
                                           int32_t yDpi);

}  // namespace sontra52::tools

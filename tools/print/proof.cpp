#include "print/proof.h"

#include <algorithm>
#include <cmath>

#include "print/ink_colours.h"

namespace sontra52::tools {
namespace {

constexpr double kLightScale = 65535.0;
constexpr int32_t kEncodeSteps = 4096;  // linear light in steps of 16

double ToLinear(double srgb) { return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4); }
double ToSrgb(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

void WriteBand(ProofRenderer* proof, uint8_t* rgbOut) {
    for (int32_t c = 0; c < proof->proofWidth; ++c) {
        const uint32_t n = proof->counts[c] == 0 ? 1 : proof->counts[c];
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t light = proof->sums[3 * c + k] / n;
            rgbOut[3 * c + k] = proof->encode[std::min<uint32_t>(light >> 4, kEncodeSteps - 1)];
        }
    }
    std::fill(proof->sums.begin(), proof->sums.end(), 0u);
    std::fill(proof->counts.begin(), proof->counts.end(), 0u);
    proof->bandRows = 0;
}

}  // namespace

void StartProof(int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi, int32_t yDpi,
                ProofRenderer* proof) {
    *proof = ProofRenderer{};
    proof->planes = planes;
    proof->pageWidth = pageWidth;
    proof->boxWidth = std::max(1, (xDpi + kProofDpi / 2) / kProofDpi);
    proof->boxHeight = std::max(1, (yDpi + kProofDpi / 2) / kProofDpi);
    proof->proofWidth = (pageWidth + proof->boxWidth - 1) / proof->boxWidth;
    proof->proofHeight = (pageHeight + proof->boxHeight - 1) / proof->boxHeight;

    // Every combination of dots at one spot: the product of the inks' transmittances.
    const std::vector<InkColour>& inks = InkColours(planes);
    const int32_t combos = 1 << planes;
    proof->comboLight.resize(static_cast<size_t>(combos) * 3);
    for (int32_t combo = 0; combo < combos; ++combo) {
        for (int32_t k = 0; k < 3; ++k) {
            double light = 1.0;
            for (int32_t p = 0; p < planes; ++p) {
                if (combo & (1 << p)) light *= ToLinear(inks[p].rgb[k] / 255.0);
            }
            proof->comboLight[3 * combo + k] = static_cast<uint16_t>(std::lround(light * kLightScale));
        }
    }
    proof->proofColumn.resize(pageWidth);
    for (int32_t x = 0; x < pageWidth; ++x) proof->proofColumn[x] = x / proof->boxWidth;
    proof->sums.assign(static_cast<size_t>(proof->proofWidth) * 3, 0);
    proof->counts.assign(proof->proofWidth, 0);
    proof->encode.resize(kEncodeSteps);
    for (int32_t i = 0; i < kEncodeSteps; ++i) {
        const double linear = (i * 16.0 + 8.0) / kLightScale;
        proof->encode[i] = static_cast<uint8_t>(std::lround(std::min(1.0, ToSrgb(linear)) * 255.0));
    }
}

bool AddProofRow(ProofRenderer* proof, const uint8_t* rowPlanes, int32_t planeStride, uint8_t* rgbOut) {
    for (int32_t x = 0; x < proof->pageWidth; ++x) {
        const int32_t byte = x >> 3;
        const int32_t shift = 7 - (x & 7);
        int32_t combo = 0;
        for (int32_t p = 0; p < proof->planes; ++p) combo |= ((rowPlanes[p * planeStride + byte] >> shift) & 1) << p;
        const uint16_t* light = &proof->comboLight[3 * combo];
        uint32_t* sum = &proof->sums[3 * proof->proofColumn[x]];
        sum[0] += light[0];
        sum[1] += light[1];
        sum[2] += light[2];
        proof->counts[proof->proofColumn[x]] += 1;
    }
    if (++proof->bandRows < proof->boxHeight) return false;
    WriteBand(proof, rgbOut);
    return true;
}

bool FlushProof(ProofRenderer* proof, uint8_t* rgbOut) {
    if (proof->bandRows == 0) return false;
    WriteBand(proof, rgbOut);
    return true;
}

}  // namespace sontra52::tools

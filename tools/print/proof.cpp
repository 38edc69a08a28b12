#include "print/proof.h"

#include <algorithm>
#include <cmath>

namespace sontra52::tools {
namespace {

double ToSrgb(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

void WriteBand(ProofRenderer* proof, uint8_t* rgbOut) {
    for (int32_t column = 0; column < proof->proofWidth; ++column) {
        const double cells = proof->cells[column] == 0 ? 1.0 : proof->cells[column];
        double light[3] = {1, 1, 1};
        for (int32_t p = 0; p < proof->planes; ++p) {
            const double share = proof->dots[static_cast<size_t>(column) * proof->planes + p] / cells;
            const double area = proof->coveredArea[static_cast<size_t>(std::lround(share * kCoverageSteps))];
            for (int32_t k = 0; k < 3; ++k) light[k] *= 1.0 - area * (1.0 - proof->inks[p][k]);
        }
        for (int32_t k = 0; k < 3; ++k) {
            rgbOut[3 * column + k] = static_cast<uint8_t>(std::lround(std::clamp(ToSrgb(light[k]), 0.0, 1.0) * 255));
        }
    }
    std::fill(proof->dots.begin(), proof->dots.end(), 0u);
    std::fill(proof->cells.begin(), proof->cells.end(), 0u);
    proof->bandRows = 0;
}

}  // namespace

std::vector<float> CoveredAreaTable(int32_t densityLow, int32_t densityHigh) {
    // share[i]: the part of the cells a level-i area gets dots in.
    double share[256];
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t d = (((255 - i) * (255 - i) * (densityLow - densityHigh) + 1) / 255 + 255 * densityHigh) / 100;
        share[i] = d > 0 ? std::min(1.0, static_cast<double>(i) / d) : 1.0;
    }
    std::vector<float> area(kCoverageSteps + 1);
    int32_t level = 0;
    for (int32_t step = 0; step <= kCoverageSteps; ++step) {
        const double s = static_cast<double>(step) / kCoverageSteps;
        while (level < 254 && share[level + 1] <= s) ++level;
        // Between the levels whose shares bracket s, linearly.
        const double span = share[level + 1] - share[level];
        const double t = span > 0 ? std::clamp((s - share[level]) / span, 0.0, 1.0) : 1.0;
        area[step] = static_cast<float>(std::min(1.0, (level + t) / 255.0));
    }
    area[kCoverageSteps] = 1.0f;
    return area;
}

void StartProof(int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi, int32_t yDpi, int32_t densityLow,
                int32_t densityHigh, ProofRenderer* proof) {
    *proof = ProofRenderer{};
    proof->planes = planes;
    proof->pageWidth = pageWidth;
    proof->boxWidth = std::max(1, (xDpi + kProofDpi / 2) / kProofDpi);
    proof->boxHeight = std::max(1, (yDpi + kProofDpi / 2) / kProofDpi);
    proof->proofWidth = (pageWidth + proof->boxWidth - 1) / proof->boxWidth;
    proof->proofHeight = (pageHeight + proof->boxHeight - 1) / proof->boxHeight;
    proof->inks = InkTransmittances(planes);
    proof->coveredArea = CoveredAreaTable(densityLow, densityHigh);
    proof->proofColumn.resize(pageWidth);
    for (int32_t x = 0; x < pageWidth; ++x) proof->proofColumn[x] = x / proof->boxWidth;
    proof->dots.assign(static_cast<size_t>(proof->proofWidth) * planes, 0);
    proof->cells.assign(proof->proofWidth, 0);
}

bool AddProofRow(ProofRenderer* proof, const uint8_t* rowPlanes, int32_t planeStride, uint8_t* rgbOut) {
    for (int32_t p = 0; p < proof->planes; ++p) {
        const uint8_t* plane = rowPlanes + static_cast<size_t>(p) * planeStride;
        uint32_t* dots = proof->dots.data() + p;
        for (int32_t x = 0; x < proof->pageWidth; ++x) {
            dots[static_cast<size_t>(proof->proofColumn[x]) * proof->planes] += (plane[x >> 3] >> (7 - (x & 7))) & 1u;
        }
    }
    for (int32_t x = 0; x < proof->pageWidth; ++x) proof->cells[proof->proofColumn[x]] += 1;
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

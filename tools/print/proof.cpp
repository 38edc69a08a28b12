/*
 * Turns rows of packed ink bits into rows of sRGB pixels, one pixel per box of page dots. Starting
 * a proof fixes the box geometry and precomputes byte masks and light tables, so later work is bit
 * counting and table reads. Counts gather in the band row after row; a full box height, or the
 * flush after the last page row, turns them into one output row and sets them back to zero.
 */
#include "print/proof.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sontra52::tools {
namespace {

// Bits set per byte value: the dots of a byte are counted by one lookup.
constexpr std::array<uint8_t, 256> kBitsSet = [] {
    std::array<uint8_t, 256> bits{};
    // Ascending order matters, since bits[v >> 1] must already be filled: 6 takes the 2 of entry 3
    // and adds 0.
    for (int v = 1; v < 256; ++v) bits[v] = static_cast<uint8_t>(bits[v >> 1] + (v & 1));
    return bits;
}();

std::vector<ProofSpan> ProofSpans(int32_t pageWidth, int32_t boxWidth, int32_t proofWidth) {
    std::vector<ProofSpan> spans(proofWidth);
    for (int32_t column = 0; column < proofWidth; ++column) {
        const int32_t first = column * boxWidth;
        // The last box may reach past the page, so it is cut at the page edge and cells counts
        // real columns. With 5-dot boxes, column 1 covers bits 5 to 9: bytes 0 and 1, masks 0x07
        // and 0xC0.
        const int32_t last = std::min(first + boxWidth, pageWidth) - 1;
        ProofSpan& span = spans[column];
        span.firstByte = first >> 3;
        span.lastByte = last >> 3;
        span.firstMask = static_cast<uint8_t>(0xFFu >> (first & 7));
        span.lastMask = static_cast<uint8_t>(0xFFu << (7 - (last & 7)));
        if (span.firstByte == span.lastByte) span.firstMask &= span.lastMask;
        span.cells = static_cast<uint32_t>(last - first + 1);
    }
    return spans;
}

uint32_t SpanDots(const uint8_t* row, const ProofSpan& span) {
    uint32_t dots = kBitsSet[row[span.firstByte] & span.firstMask];
    // A span inside one byte has both masks folded into firstMask; going on would count that byte
    // twice.
    if (span.lastByte == span.firstByte) return dots;
    for (int32_t b = span.firstByte + 1; b < span.lastByte; ++b) dots += kBitsSet[row[b]];
    return dots + kBitsSet[row[span.lastByte] & span.lastMask];
}

void WriteBand(ProofRenderer* proof, uint8_t* rgbOut) {
    for (int32_t column = 0; column < proof->proofWidth; ++column) {
        const uint32_t cells = std::max(proof->cells[column], 1u);
        float light[3] = {1, 1, 1};
        const uint32_t* dots = proof->dots.data() + static_cast<size_t>(column) * proof->planes;
        for (int32_t p = 0; p < proof->planes; ++p) {
            // Rounds the dot share to the nearest table step. Dots cannot exceed cells, so step
            // stays within the table's kCoverageSteps + 1 entries.
            const uint32_t step = (dots[p] * static_cast<uint32_t>(kCoverageSteps) + cells / 2) / cells;
            const std::array<float, 3>& passed =
                proof->passedLight[static_cast<size_t>(p) * (kCoverageSteps + 1) + step];
            for (int32_t k = 0; k < 3; ++k) light[k] *= passed[k];
        }
        for (int32_t k = 0; k < 3; ++k) {
            const auto index = static_cast<size_t>(std::clamp(light[k], 0.0f, 1.0f) * (kLightSteps - 1) + 0.5f);
            rgbOut[3 * column + k] = proof->encoded[index];
        }
    }
    ClearProofBand(proof);
}

}  // namespace

void StartProofBand(int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi, int32_t yDpi,
                    ProofBand* band) {
    *band = ProofBand{};
    band->planes = planes;
    band->pageWidth = pageWidth;
    ProofBox(xDpi, yDpi, &band->boxWidth, &band->boxHeight);
    // Rounded up so that a partial box keeps its pixel: 1003 columns in boxes of 5 give 201, the
    // last 3 dots wide.
    band->proofWidth = (pageWidth + band->boxWidth - 1) / band->boxWidth;
    band->proofHeight = (pageHeight + band->boxHeight - 1) / band->boxHeight;
    band->spans = ProofSpans(pageWidth, band->boxWidth, band->proofWidth);
    band->dots.assign(static_cast<size_t>(band->proofWidth) * planes, 0);
    band->cells.assign(band->proofWidth, 0);
}

bool AddProofBandRow(ProofBand* band, const uint8_t* rowPlanes, int32_t planeStride) {
    for (int32_t p = 0; p < band->planes; ++p) {
        const uint8_t* plane = rowPlanes + static_cast<size_t>(p) * planeStride;
        uint32_t* dots = band->dots.data() + p;
        for (int32_t column = 0; column < band->proofWidth; ++column) {
            dots[static_cast<size_t>(column) * band->planes] += SpanDots(plane, band->spans[column]);
        }
    }
    for (int32_t column = 0; column < band->proofWidth; ++column) band->cells[column] += band->spans[column].cells;
    return ++band->bandRows >= band->boxHeight;
}

void ClearProofBand(ProofBand* band) {
    std::fill(band->dots.begin(), band->dots.end(), 0u);
    std::fill(band->cells.begin(), band->cells.end(), 0u);
    band->bandRows = 0;
}

void ProofBox(int32_t xDpi, int32_t yDpi, int32_t* boxWidth, int32_t* boxHeight) {
    // Resolutions are multiples of a common step g (x = a g, y = b g): boxes of
    // a t by b t dots cover t / g inch both ways.
    const int32_t g = std::max(1, std::gcd(std::max(xDpi, 1), std::max(yDpi, 1)));
    const int32_t a = std::max(xDpi, 1) / g;
    const int32_t b = std::max(yDpi, 1) / g;
    // Starts from g / kProofDpi, rounded. 600 x 600 gives a = b = 1 and t = 4, but 16 dots are too
    // few, so the box grows to 5 x 5; 1200 x 600 gives 8 x 4 at once.
    int32_t t = std::max(1, (g + kProofDpi / 2) / kProofDpi);
    // The spread of dots is a mean over a population of dots: a pixel of a
    // handful of cells would read a few dots through a curve made for their
    // mean and print lighter than the page does.
    while (a * b * t * t < kMinProofCells) ++t;
    *boxWidth = a * t;
    *boxHeight = b * t;
}

void StartProof(int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi, int32_t yDpi, int32_t densityLow,
                int32_t densityHigh, ProofRenderer* proof) {
    *proof = ProofRenderer{};
    StartProofBand(planes, pageWidth, pageHeight, xDpi, yDpi, proof);

    const std::vector<Transmittance> inks = InkTransmittances(planes);
    const std::vector<float> covered = CoveredAreaTable(densityLow, densityHigh);
    proof->passedLight.resize(static_cast<size_t>(planes) * (kCoverageSteps + 1));
    for (int32_t p = 0; p < planes; ++p) {
        for (int32_t step = 0; step <= kCoverageSteps; ++step) {
            std::array<float, 3>& passed = proof->passedLight[static_cast<size_t>(p) * (kCoverageSteps + 1) + step];
            // Mixes bare paper, which passes 1, with full ink: a covered share of 0.5 at
            // transmittance 0.2 passes 0.6.
            for (int32_t k = 0; k < 3; ++k) passed[k] = static_cast<float>(1.0 - covered[step] * (1.0 - inks[p][k]));
        }
    }
    proof->encoded.resize(kLightSteps);
    for (int32_t i = 0; i < kLightSteps; ++i) {
        const double encoded = LinearToSrgb(static_cast<double>(i) / (kLightSteps - 1));
        proof->encoded[i] = static_cast<uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
    }
}

bool AddProofRow(ProofRenderer* proof, const uint8_t* rowPlanes, int32_t planeStride, uint8_t* rgbOut) {
    if (!AddProofBandRow(proof, rowPlanes, planeStride)) return false;
    WriteBand(proof, rgbOut);
    return true;
}

bool FlushProof(ProofRenderer* proof, uint8_t* rgbOut) {
    // After a complete box the count is already 0, so no extra row is written. A partial band is
    // divided by the dots it really holds, so a short last box keeps its tone.
    if (proof->bandRows == 0) return false;
    WriteBand(proof, rgbOut);
    return true;
}

}  // namespace sontra52::tools

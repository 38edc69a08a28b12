// Scaling an image onto a page raster, one page row at a time: bilinear when
// enlarging, area averaging when reducing, white paper outside the image.
// The weights of every output pixel are tabulated once and add up exactly,
// so a flat colour stays exactly flat.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace sontra52::tools {

// Where the image lies on the page, in page pixels.
struct PagePlacement {
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;  // of the scaled image
    int32_t height = 0;
};

// Source pixels and fixed-point weights (summing to kTapUnit) per output pixel.
struct Taps {
    std::vector<int32_t> offset;  // output o uses taps offset[o] .. offset[o + 1] - 1
    std::vector<int32_t> index;   // source position of each tap
    std::vector<int32_t> weight;  // of each tap
};

inline constexpr int32_t kTapUnit = 1 << 14;

Taps BuildTaps(int32_t sourceSize, int32_t targetSize);

// Enlarging gives every output pixel at most two taps; the horizontal pass
// then reads them as fixed pairs (a missing second tap weighs 0), which sums
// the same products as the tap lists without their loop.
struct TapPairs {
    std::vector<int32_t> offset;  // 2 per output pixel, in bytes of the vertical pass
    std::vector<uint32_t> weight;
};

struct PageRowSource {
    const Image* image = nullptr;
    PagePlacement placement;
    Taps horizontal;
    Taps vertical;
    TapPairs pairs;                // empty when some output pixel has more than two taps
    std::vector<uint32_t> rowSum;  // ReadPageRow's vertical pass, in 1/256 of a level
};

// The image keeps its own pixels; it must outlive the source.
void BuildPageRowSource(const Image& image, const PagePlacement& placement, PageRowSource* source);
// Page row y: pageWidth x image channels bytes.
void ReadPageRow(PageRowSource* source, int32_t y, uint8_t* out);
// Page rows first .. first + count - 1, one after another. Each call has its
// own vertical-pass buffer, so threads may read different bands at once.
void ReadPageRows(const PageRowSource& source, int32_t first, int32_t count, uint8_t* out);

}  // namespace sontra52::tools

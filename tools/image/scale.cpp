/*
 * Resamples an image onto page rows in two passes driven by precomputed weight tables.
 * BuildPageRowSource makes one table per axis and must run before rows are read. For each page
 * row, the vertical pass adds weighted source rows into a buffer as wide as the source, and the
 * horizontal pass then turns that buffer into output pixels. Page areas the image does not cover
 * are filled with 255. ReadPageRow works in the buffer kept in the source, while ReadPageRows
 * allocates its own and leaves the source unchanged.
 */
#include "image/scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sontra52::tools {
namespace {

// Quantises one output pixel's weights so that they add up to kTapUnit; the
// rounding remainder goes to the heaviest tap.
void AddTaps(const std::vector<std::pair<int32_t, double>>& taps, Taps* out) {
    double total = 0;
    for (const auto& tap : taps) total += tap.second;
    const size_t first = out->weight.size();
    int32_t sum = 0;
    for (const auto& tap : taps) {
        // Three equal shares round to 5461 each, 16383 together, so the remainder of 1 makes the
        // first of them 5462.
        const int32_t w = static_cast<int32_t>(std::lround(tap.second / total * kTapUnit));
        // Dropping empty taps leaves a single tap where an output centre falls exactly on a source
        // centre.
        if (w == 0) continue;
        out->index.push_back(tap.first);
        out->weight.push_back(w);
        sum += w;
    }
    // The placeholder gives the remainder somewhere to go: with sum still 0, the first source
    // pixel receives the whole kTapUnit.
    if (out->weight.size() == first) {  // reductions so strong that every share rounds to 0
        out->index.push_back(taps.front().first);
        out->weight.push_back(0);
    }
    const auto heaviest = std::max_element(out->weight.begin() + static_cast<std::ptrdiff_t>(first), out->weight.end());
    *heaviest += kTapUnit - sum;
    // Each output's end is the next one's start, so offset holds one entry more than there are
    // outputs.
    out->offset.push_back(static_cast<int32_t>(out->index.size()));
}

}  // namespace

// Serves both axes. sourceSize must be at least 1. At equal sizes every output gets one tap of
// full weight, which copies the source.
Taps BuildTaps(int32_t sourceSize, int32_t targetSize) {
    Taps taps;
    taps.offset.push_back(0);
    const double scale = static_cast<double>(targetSize) / sourceSize;
    std::vector<std::pair<int32_t, double>> pixel;
    for (int32_t o = 0; o < targetSize; ++o) {
        pixel.clear();
        if (targetSize >= sourceSize) {
            // Bilinear between the two source centres around this output centre.
            const double centre = (o + 0.5) / scale - 0.5;
            // Enlarging 2 to 4, output 0 has its centre at -0.25: floor gives -1 and f is 0.75.
            // Both indices clamp to pixel 0, so the edge pixel is repeated rather than read past.
            // Output 1 lies at 0.25 and takes 0.75 of pixel 0 and 0.25 of pixel 1.
            const double floorCentre = std::floor(centre);
            const double f = centre - floorCentre;
            const int32_t i0 = std::clamp(static_cast<int32_t>(floorCentre), 0, sourceSize - 1);
            const int32_t i1 = std::clamp(static_cast<int32_t>(floorCentre) + 1, 0, sourceSize - 1);
            pixel.push_back({i0, 1.0 - f});
            pixel.push_back({i1, f});
        } else {
            // Area: each source pixel weighs by its overlap with the output pixel.
            const double from = o / scale;
            // Reducing 5 to 2, output 0 covers 0 to 2.5 and overlaps pixels 0, 1 and 2 by 1, 1 and
            // 0.5. Those become 6554, 6554 and 3277, one too many, so the first drops to 6553.
            const double to = (o + 1) / scale;
            const int32_t first = static_cast<int32_t>(std::floor(from));
            // Rounding in the division can put the last edge just beyond the source, where ceil
            // would add a pixel that does not exist.
            const int32_t last = std::min(static_cast<int32_t>(std::ceil(to)), sourceSize);
            for (int32_t i = first; i < last; ++i) {
                const double overlap = std::min<double>(to, i + 1) - std::max<double>(from, i);
                if (overlap > 0) pixel.push_back({i, overlap});
            }
        }
        AddTaps(pixel, &taps);
    }
    return taps;
}

namespace {

// Returns an empty table as soon as one output has more than two taps, which Horizontal takes as
// the sign to use the lists. Mild reductions such as 5 to 4 fit in pairs too. The taps must hold
// at least the leading offset, or the output count wraps around.
TapPairs BuildTapPairs(const Taps& taps, int32_t channels) {
    TapPairs pairs;
    const size_t outputs = taps.offset.size() - 1;
    for (size_t o = 0; o < outputs; ++o) {
        const int32_t first = taps.offset[o];
        const int32_t count = taps.offset[o + 1] - first;
        if (count > 2) return TapPairs{};
        for (int32_t t = 0; t < 2; ++t) {
            // A lone tap is repeated with weight 0, so the second read stays inside the row.
            const int32_t tap = first + (t < count ? t : 0);
            pairs.offset.push_back(taps.index[tap] * channels);
            pairs.weight.push_back(t < count ? static_cast<uint32_t>(taps.weight[tap]) : 0u);
        }
    }
    return pairs;
}

// Rounds a horizontal sum (1/256 of a level times kTapUnit) to a level.
inline uint8_t ToLevel(uint32_t sum) { return static_cast<uint8_t>((sum + (1u << 21)) >> 22); }

// Tap indices count pixels here and are multiplied by the channels on use; the pair offsets
// already include that factor.
template <int32_t kChannels>
void HorizontalByTaps(const Taps& h, const uint32_t* rowSum, int32_t width, uint8_t* dst) {
    for (int32_t x = 0; x < width; ++x) {
        uint32_t sum[kChannels] = {};
        for (int32_t t = h.offset[x]; t < h.offset[x + 1]; ++t) {
            const uint32_t w = static_cast<uint32_t>(h.weight[t]);
            const uint32_t* in = rowSum + static_cast<size_t>(h.index[t]) * kChannels;
            for (int32_t c = 0; c < kChannels; ++c) sum[c] += w * in[c];
        }
        for (int32_t c = 0; c < kChannels; ++c) *dst++ = ToLevel(sum[c]);
    }
}

template <int32_t kChannels>
void HorizontalByPairs(const TapPairs& pairs, const uint32_t* rowSum, int32_t width, uint8_t* dst) {
    const int32_t* offset = pairs.offset.data();
    const uint32_t* weight = pairs.weight.data();
    for (int32_t x = 0; x < width; ++x, offset += 2, weight += 2, dst += kChannels) {
        const uint32_t* a = rowSum + offset[0];
        const uint32_t* b = rowSum + offset[1];
        for (int32_t c = 0; c < kChannels; ++c) dst[c] = ToLevel(weight[0] * a[c] + weight[1] * b[c]);
    }
}

template <int32_t kChannels>
void Horizontal(const PageRowSource& source, const uint32_t* rowSum, uint8_t* dst) {
    const int32_t width = source.placement.width;
    if (!source.pairs.offset.empty()) {
        HorizontalByPairs<kChannels>(source.pairs, rowSum, width, dst);
    } else {
        HorizontalByTaps<kChannels>(source.horizontal, rowSum, width, dst);
    }
}

// Needs pageWidth x channels bytes in out, image width x channels entries in rowSum, and a
// placement that stays within the page's width.
void ScaleRow(const PageRowSource& source, int32_t y, uint8_t* out, uint32_t* rowSum) {
    const Image& image = *source.image;
    const PagePlacement& page = source.placement;
    const int32_t channels = image.channels;
    const int32_t row = y - page.top;
    // Also keeps an image of no width or height away from its empty tap tables.
    if (row < 0 || row >= page.height || page.width <= 0) {
        std::memset(out, 255, static_cast<size_t>(page.pageWidth) * channels);
        return;
    }
    // White paper either side of the image.
    const int32_t right = page.left + page.width;
    std::memset(out, 255, static_cast<size_t>(page.left) * channels);
    std::memset(out + static_cast<size_t>(right) * channels, 255,
                static_cast<size_t>(page.pageWidth - right) * channels);

    const size_t sourceRowBytes = static_cast<size_t>(image.width) * channels;
    std::fill(rowSum, rowSum + sourceRowBytes, 0u);
    const Taps& v = source.vertical;
    for (int32_t t = v.offset[row]; t < v.offset[row + 1]; ++t) {
        const uint8_t* in = image.pixels.data() + static_cast<size_t>(v.index[t]) * sourceRowBytes;
        const uint32_t w = static_cast<uint32_t>(v.weight[t]);
        // Weights adding up to 16384 bring a white column to 255 x 16384 = 4177920, and the shift
        // by 6 makes that 65280. The horizontal pass then reaches 1069547520 at most, which fits
        // 32 bits and rounds back to 255.
        for (size_t i = 0; i < sourceRowBytes; ++i) rowSum[i] += w * in[i];
    }
    // Down to 1/256 of a level so the horizontal sums stay within 32 bits.
    for (size_t i = 0; i < sourceRowBytes; ++i) rowSum[i] >>= 6;

    uint8_t* dst = out + static_cast<size_t>(page.left) * channels;
    if (channels == 1) {
        Horizontal<1>(source, rowSum, dst);
    } else {
        Horizontal<3>(source, rowSum, dst);
    }
}

}  // namespace

void BuildPageRowSource(const Image& image, const PagePlacement& placement, PageRowSource* source) {
    source->image = &image;
    source->placement = placement;
    source->horizontal = placement.width > 0 ? BuildTaps(image.width, placement.width) : Taps{};
    source->vertical = placement.height > 0 ? BuildTaps(image.height, placement.height) : Taps{};
    source->pairs = placement.width > 0 ? BuildTapPairs(source->horizontal, image.channels) : TapPairs{};
    // Sized by the source width, not the page width, because the vertical pass runs before the
    // horizontal scaling.
    source->rowSum.assign(static_cast<size_t>(image.width) * image.channels, 0);
}

// Overwrites the buffer inside the source, so two calls on the same source must not overlap.
void ReadPageRow(PageRowSource* source, int32_t y, uint8_t* out) { ScaleRow(*source, y, out, source->rowSum.data()); }

void ReadPageRows(const PageRowSource& source, int32_t first, int32_t count, uint8_t* out) {
    std::vector<uint32_t> rowSum(source.rowSum.size());
    const size_t rowBytes = static_cast<size_t>(source.placement.pageWidth) * source.image->channels;
    for (int32_t i = 0; i < count; ++i) ScaleRow(source, first + i, out + rowBytes * i, rowSum.data());
}

}  // namespace sontra52::tools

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
        const int32_t w = static_cast<int32_t>(std::lround(tap.second / total * kTapUnit));
        if (w == 0) continue;
        out->index.push_back(tap.first);
        out->weight.push_back(w);
        sum += w;
    }
    if (out->weight.size() == first) {  // reductions so strong that every share rounds to 0
        out->index.push_back(taps.front().first);
        out->weight.push_back(0);
    }
    const auto heaviest = std::max_element(out->weight.begin() + static_cast<std::ptrdiff_t>(first), out->weight.end());
    *heaviest += kTapUnit - sum;
    out->offset.push_back(static_cast<int32_t>(out->index.size()));
}

}  // namespace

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
            const double floorCentre = std::floor(centre);
            const double f = centre - floorCentre;
            const int32_t i0 = std::clamp(static_cast<int32_t>(floorCentre), 0, sourceSize - 1);
            const int32_t i1 = std::clamp(static_cast<int32_t>(floorCentre) + 1, 0, sourceSize - 1);
            pixel.push_back({i0, 1.0 - f});
            pixel.push_back({i1, f});
        } else {
            // Area: each source pixel weighs by its overlap with the output pixel.
            const double from = o / scale;
            const double to = (o + 1) / scale;
            const int32_t first = static_cast<int32_t>(std::floor(from));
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

void BuildPageRowSource(const Image& image, const PagePlacement& placement, PageRowSource* source) {
    source->image = &image;
    source->placement = placement;
    source->horizontal = placement.width > 0 ? BuildTaps(image.width, placement.width) : Taps{};
    source->vertical = placement.height > 0 ? BuildTaps(image.height, placement.height) : Taps{};
    source->rowSum.assign(static_cast<size_t>(image.width) * image.channels, 0);
}

void ReadPageRow(PageRowSource* source, int32_t y, uint8_t* out) {
    const Image& image = *source->image;
    const PagePlacement& page = source->placement;
    const int32_t channels = image.channels;
    std::memset(out, 255, static_cast<size_t>(page.pageWidth) * channels);
    const int32_t row = y - page.top;
    if (row < 0 || row >= page.height || page.width <= 0) return;

    const size_t sourceRowBytes = static_cast<size_t>(image.width) * channels;
    std::fill(source->rowSum.begin(), source->rowSum.end(), 0u);
    const Taps& v = source->vertical;
    for (int32_t t = v.offset[row]; t < v.offset[row + 1]; ++t) {
        const uint8_t* in = image.pixels.data() + static_cast<size_t>(v.index[t]) * sourceRowBytes;
        const uint32_t w = static_cast<uint32_t>(v.weight[t]);
        for (size_t i = 0; i < sourceRowBytes; ++i) source->rowSum[i] += w * in[i];
    }
    // Down to 1/256 of a level so the horizontal sums stay within 32 bits.
    for (uint32_t& sum : source->rowSum) sum >>= 6;

    const Taps& h = source->horizontal;
    uint8_t* dst = out + static_cast<size_t>(page.left) * channels;
    for (int32_t x = 0; x < page.width; ++x) {
        for (int32_t c = 0; c < channels; ++c) {
            uint32_t sum = 0;
            for (int32_t t = h.offset[x]; t < h.offset[x + 1]; ++t) {
                sum +=
                    static_cast<uint32_t>(h.weight[t]) * source->rowSum[static_cast<size_t>(h.index[t]) * channels + c];
            }
            *dst++ = static_cast<uint8_t>((sum + (1u << 21)) >> 22);
        }
    }
}

}  // namespace sontra52::tools

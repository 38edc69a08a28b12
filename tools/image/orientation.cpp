#include "image/orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace sontra52::tools {

namespace {

// How each orientation maps a shown pixel back to the stored one: swap the
// coordinates, then mirror across (x) and down (y).
struct Mapping {
    bool swap;
    bool mirrorX;
    bool mirrorY;
};
constexpr Mapping kMappings[9] = {
    {false, false, false}, {false, false, false}, {false, true, false}, {false, true, true}, {false, false, true},
    {true, false, false},  {true, false, true},   {true, true, true},   {true, true, false},
};

}  // namespace

namespace {

// The samples of a w x h image of `channels` per pixel, as shown.
template <typename Sample>
void Reorder(const Mapping& mapping, int32_t w, int32_t h, size_t channels, std::vector<Sample>* samples) {
    const int32_t shownWidth = mapping.swap ? h : w;
    const int32_t shownHeight = mapping.swap ? w : h;
    std::vector<Sample> shown(samples->size());
    for (int32_t y = 0; y < shownHeight; ++y) {
        for (int32_t x = 0; x < shownWidth; ++x) {
            const int32_t u = mapping.swap ? y : x;
            const int32_t v = mapping.swap ? x : y;
            const int32_t sx = mapping.mirrorX ? w - 1 - u : u;
            const int32_t sy = mapping.mirrorY ? h - 1 - v : v;
            std::copy_n(
                samples->begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(sy) * w + sx) * channels), channels,
                shown.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(y) * shownWidth + x) * channels));
        }
    }
    samples->swap(shown);
}

}  // namespace

void Orient(Image* image, int32_t orientation) {
    if (orientation < 2 || orientation > 8) return;
    const Mapping mapping = kMappings[orientation];
    const size_t channels = static_cast<size_t>(image->channels);
    Reorder(mapping, image->width, image->height, channels, &image->pixels);
    // The 16-bit samples, when the reader kept them, stay sample for sample
    // with the pixels.
    if (!image->wideSamples.empty()) Reorder(mapping, image->width, image->height, channels, &image->wideSamples);
    if (mapping.swap) std::swap(image->width, image->height);
}

int32_t ExifOrientation(const uint8_t* payload, size_t size) {
    constexpr size_t kExifHeader = 6;  // "Exif\0\0"
    if (size < kExifHeader + 8 || std::memcmp(payload, "Exif\0\0", kExifHeader) != 0) return 1;
    const uint8_t* tiff = payload + kExifHeader;
    const size_t length = size - kExifHeader;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    auto u32 = [&](size_t at) -> uint64_t {
        return little ? u16(at) | (uint64_t{u16(at + 2)} << 16) : (uint64_t{u16(at)} << 16) | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const uint64_t ifd = u32(4);
    if (ifd > length || length - ifd < 2) return 1;
    const uint32_t entries = u16(static_cast<size_t>(ifd));
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = ifd + 2 + uint64_t{12} * i;
        if (entry + 12 > length) return 1;
        const size_t at = static_cast<size_t>(entry);
        constexpr uint32_t kOrientationTag = 0x0112;
        constexpr uint32_t kShortType = 3;
        if (u16(at) != kOrientationTag) continue;
        if (u16(at + 2) != kShortType || u32(at + 4) != 1) return 1;
        const uint32_t value = u16(at + 8);  // a SHORT sits in the first half of the value field
        return value >= 1 && value <= 8 ? static_cast<int32_t>(value) : 1;
    }
    return 1;
}

}  // namespace sontra52::tools

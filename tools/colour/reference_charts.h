// The test colours accuracy is reported on: the 24 ColorChecker patches and a
// 17-step gray ramp, as 8-bit sRGB.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sontra52::tools {

using Rgb8 = std::array<uint8_t, 3>;

// ColorChecker Classic patches in sRGB, in chart order (dark skin .. black).
inline const std::vector<Rgb8>& ColorCheckerSrgb() {
    static const std::vector<Rgb8> patches = {
        {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
        {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
        {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
        {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};
    return patches;
}

// 0, 16, .., 240, 255.
inline std::vector<Rgb8> GrayRampSrgb() {
    std::vector<Rgb8> ramp;
    for (int step = 0; step <= 16; ++step) {
        const auto v = static_cast<uint8_t>(step == 16 ? 255 : step * 16);
        ramp.push_back({v, v, v});
    }
    return ramp;
}

}  // namespace sontra52::tools

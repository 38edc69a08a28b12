#include "colour/ink_split.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "colour/virtual_printer.h"

namespace sontra52::tools {
namespace {

constexpr double kLightOnlyUpTo = 64;  // light alone: at most 192 light units
constexpr double kDarkOnlyFrom = 192;
constexpr int kDotClasses[3] = {250, 350, 500};
constexpr double kLightDotWorth = 254;  // what one light or dark dot takes off the diffused amount

// The library's dot value of level i for a dot-size class (cells a dot
// stands for, x 255).
double DotValue(int dotClass, double level) {
    const double far = 255 - level;
    return (far * far * (dotClass - 100) / 255 + 255 * 100) / 100;
}

// Share of cells with dots that covers `area` in a class (the inverse of the
// virtual printer's dot spread).
double ShareForArea(int dotClass, double area) {
    const double level = std::clamp(area, 0.0, 1.0) * 255;
    return level / DotValue(dotClass, level);
}

double AreaForShare(int dotClass, double share) {
    // Covered area rises with the share: bisect on the level.
    double low = 0;
    double high = 255;
    for (int i = 0; i < 30; ++i) {
        const double mid = (low + high) / 2;
        (mid / DotValue(dotClass, mid) < share ? low : high) = mid;
    }
    return (low + high) / 2 / 255;
}

// The light area error diffusion prints at the least beside dark byte d,
// over all classes, in light bytes; tabulated per dark byte once.
double LightFloor(double dark) {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> floors{};
        for (int d = 1; d < 256; ++d) {
            for (int dotClass : kDotClasses) {
                const double gap = (d + 1) / kLightDotWorth - d / DotValue(dotClass, d);
                floors[d] = std::max(floors[d], AreaForShare(dotClass, gap) * 255);
            }
        }
        return floors;
    }();
    if (dark <= 0) return 0;
    const double at = std::min(dark, 254.999);
    const int i = static_cast<int>(at);
    return table[i] + (table[i + 1] - table[i]) * (at - i);
}

// The split wanted without bounds: the light share falls linearly between
// kLightOnlyUpTo and kDarkOnlyFrom.
double PreferredLight(double amount) {
    if (amount <= kLightOnlyUpTo) return 3 * amount;
    if (amount >= kDarkOnlyFrom) return 0;
    return 3 * kLightOnlyUpTo * (kDarkOnlyFrom - amount) / (kDarkOnlyFrom - kLightOnlyUpTo);
}

int Byte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

double MaxPairAmount(double black) { return std::max(0.0, 254 - black); }

InkPair SplitPair(double amount, double black) {
    const double x = std::clamp(amount, 0.0, MaxPairAmount(black));
    // With light = 3 (x - dark): light <= 255 needs dark >= x - 85; the
    // separation's first bound (light + dark + black <= 254) needs dark >=
    // (3 x + black - 254) / 2; its second needs dark >= 3 x + 2 black - 511.
    const double low = std::max({x - 85, (3 * x + black - 254) / 2, 3 * x + 2 * black - 511, 0.0});
    const double high = std::min(x, 255 - black);
    double dark = std::clamp(x - PreferredLight(x) / 3, std::min(low, high), high);
    // Where dark ink and light ink meet, light keeps at least the floor that
    // error diffusion prints; dark gives way for it (a few rounds settle it,
    // the floor changing slowly with dark).
    if (dark > 0) {
        for (int round = 0; round < 4; ++round) {
            const double light = std::max(3 * (x - dark), LightFloor(dark));
            dark = std::clamp(x - light / 3, std::min(low, high), high);
        }
    }
    InkPair pair;
    pair.dark = dark;
    pair.light = 3 * (x - dark);
    return pair;
}

uint8_t DiffusionLightByte(int dark, double lightArea, int dotClass) {
    if (lightArea <= 0) return 0;
    const double share = ShareForArea(dotClass, lightArea) + dark / DotValue(dotClass, dark);
    return static_cast<uint8_t>(std::clamp(Byte(share * kLightDotWorth - dark), 1, 254));
}

void SixInkNode(double cyan, double magenta, int yellow, int black, bool diffusion, int dotClass, uint8_t node[6]) {
    const double amount[2] = {cyan, magenta};
    for (int p = 0; p < 2; ++p) {
        const InkPair pair = SplitPair(amount[p], black);
        const int dark = std::min(Byte(pair.dark), 255 - black);
        int light = diffusion ? DiffusionLightByte(dark, pair.light / 255, dotClass) : Byte(pair.light);
        // Rounding must not push the pair over the separation's bound.
        light = std::max(0, std::min(light, 254 - dark - black));
        node[2 * p] = static_cast<uint8_t>(dark);
        node[2 * p + 1] = static_cast<uint8_t>(light);
    }
    node[4] = static_cast<uint8_t>(yellow);
    node[5] = static_cast<uint8_t>(black);
}

}  // namespace sontra52::tools

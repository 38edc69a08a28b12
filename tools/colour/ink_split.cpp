#include "colour/ink_split.h"

#include <algorithm>

namespace sontra52::tools {
namespace {

constexpr double kLightOnlyUpTo = 64;  // light alone: at most 192 light units
constexpr double kDarkOnlyFrom = 192;

// The split wanted without bounds: the light share falls linearly between
// kLightOnlyUpTo and kDarkOnlyFrom.
double PreferredDark(double amount) {
    if (amount <= kLightOnlyUpTo) return 0;
    if (amount >= kDarkOnlyFrom) return amount;
    const double light = 3 * kLightOnlyUpTo * (kDarkOnlyFrom - amount) / (kDarkOnlyFrom - kLightOnlyUpTo);
    return amount - light / 3;
}

}  // namespace

double MaxPairAmount(double black) { return std::max(0.0, 254 - black); }

InkPair SplitPair(double amount, double black) {
    const double x = std::clamp(amount, 0.0, MaxPairAmount(black));
    // With light = 3 (x - dark): light <= 255 needs dark >= x - 85; the
    // separation's first bound (light + dark + black <= 254) needs dark >=
    // (3 x + black - 254) / 2; its second needs dark >= 3 x + 2 black - 511.
    const double low = std::max({x - 85, (3 * x + black - 254) / 2, 3 * x + 2 * black - 511, 0.0});
    const double high = std::min(x, 255 - black);
    InkPair pair;
    pair.dark = std::clamp(PreferredDark(x), std::min(low, high), high);
    pair.light = 3 * (x - pair.dark);
    return pair;
}

}  // namespace sontra52::tools

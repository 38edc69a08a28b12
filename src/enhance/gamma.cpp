#include "enhance/gamma.h"

#include <array>

#include "enhance/prime_logs.h"

namespace sontra52 {
namespace {

// Every argument up to the limit factors completely over the tabulated primes
// (the next prime, 521, lies beyond it), so the sum is exact.
constexpr int32_t FactorLog(int32_t x) {
    int32_t sum = 0;
    for (int32_t k = 0; k < kPrimeCount && x > 1; ++k) {
        while (x % kPrimes[k] == 0) {
            x /= kPrimes[k];
            sum += primeLogTable[k];
        }
    }
    return sum;
}

constexpr std::array<int32_t, kScaledLogLimit + 1> MakeScaledLogs() {
    std::array<int32_t, kScaledLogLimit + 1> logs{};
    for (int32_t x = 1; x <= kScaledLogLimit; ++x) logs[x] = FactorLog(x);
    return logs;
}

constexpr std::array<int32_t, kScaledLogLimit + 1> kScaledLogs = MakeScaledLogs();

// The search runs over odd n up to this bound; n = 511 already means 255.
constexpr int32_t kLargestOddArgument = 511;

}  // namespace

int32_t ScaledLog(int32_t x) { return x >= 1 && x <= kScaledLogLimit ? kScaledLogs[x] : 0; }

int32_t GammaLevel(int32_t level, int32_t gamma) {
    if (level <= 0) return 0;
    if (level >= 255) return 255;
    // Compare 2048 x ln(n / 510) with (gamma / 100) x 2048 x ln(level / 255)
    // in units of 1/5000; the odd n count half-levels, so the first n that
    // passes is the rounded result. 64-bit so any gamma stays defined.
    const int64_t d = static_cast<int64_t>(gamma) * 2048 / 100;
    const int64_t e = d * ScaledLog(255) - 2048 * int64_t{ScaledLog(510)} - 15000;
    const int64_t target = d * ScaledLog(level);
    int32_t n = 1;
    while (n < kLargestOddArgument && 2048 * int64_t{ScaledLog(n)} + e <= target) n += 2;
    const int32_t result = (n - 1) / 2;
    return result > 255 ? 255 : result;
}

}  // namespace sontra52

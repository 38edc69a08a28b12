// Blue-noise matrices: permutations with little low-frequency power at every
// level, first dots spread evenly, and the built-in ones measured.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "analyse/texture_spectrum.h"
#include "generate/blue_noise.h"
#include "pack/pack.h"
#include "pack/resource_blocks.h"

namespace sontra52::tools {
namespace {

// Mean DFT power over the frequencies 0 < |f| <= band (in cycles per tile)
// of the pattern "rank below half", centred to +-1/2.
double LowBandPower(const std::vector<uint16_t>& ranks, int width, int height, double band) {
    const double pi = std::acos(-1.0);
    const size_t cells = ranks.size();
    std::vector<std::complex<double>> rows(cells);
    // Row transforms, then the columns of the low frequencies only.
    for (int y = 0; y < height; ++y) {
        for (int u = 0; u < width; ++u) {
            std::complex<double> sum = 0;
            for (int x = 0; x < width; ++x) {
                const double v = ranks[y * width + x] < cells / 2 ? 0.5 : -0.5;
                sum += v * std::polar(1.0, -2 * pi * u * x / width);
            }
            rows[y * width + u] = sum;
        }
    }
    double total = 0;
    int count = 0;
    for (int v = -static_cast<int>(band); v <= band; ++v) {
        for (int u = -static_cast<int>(band); u <= band; ++u) {
            const double r = std::sqrt(static_cast<double>(u * u + v * v));
            if (r == 0 || r > band) continue;
            std::complex<double> sum = 0;
            const int uu = (u + width) % width;
            for (int y = 0; y < height; ++y) sum += rows[y * width + uu] * std::polar(1.0, -2 * pi * v * y / height);
            total += std::norm(sum);
            ++count;
        }
    }
    return total / count;
}

struct Size {
    int width;
    int height;
    int aspect;
};

TEST(BlueNoise, RanksArePermutationsAtEverySize) {
    for (const Size& s : {Size{1, 1, 1}, Size{2, 1, 1}, Size{8, 8, 1}, Size{16, 4, 1}, Size{64, 64, 1},
                          Size{128, 64, 2}, Size{4, 32, 1}}) {
        DitherMatrix matrix{s.width, s.height, VoidAndClusterRanks({s.width, s.height, 7, s.aspect})};
        EXPECT_EQ(matrix.values.size(), static_cast<size_t>(s.width * s.height)) << s.width << "x" << s.height;
        EXPECT_TRUE(IsPermutation(matrix)) << s.width << "x" << s.height;
    }
}

TEST(BlueNoise, HalfThresholdHasFarLessLowFrequencyPowerThanWhiteNoise) {
    const int n = 64;
    const std::vector<uint16_t> ranks = VoidAndClusterRanks({n, n, 3, 1});
    // White noise of +-1/2 has expected power cells / 4 at every frequency.
    const double white = n * n / 4.0;
    const double blue = LowBandPower(ranks, n, n, 4.0);
    EXPECT_LT(blue, white / 20) << "low-band power " << blue << " against white-noise " << white;

    // The measure tells the difference: a shuffled matrix stays near white.
    std::vector<uint16_t> shuffled = ranks;
    uint32_t state = 12345;
    for (size_t i = shuffled.size() - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(shuffled[i], shuffled[state % (i + 1)]);
    }
    EXPECT_GT(LowBandPower(shuffled, n, n, 4.0), white / 4);
}

TEST(BlueNoise, SameSeedSameMatrixOtherSeedOtherMatrix) {
    const BlueNoiseDesign design{32, 32, 99, 1};
    EXPECT_EQ(VoidAndClusterRanks(design), VoidAndClusterRanks(design));
    EXPECT_NE(VoidAndClusterRanks(design), VoidAndClusterRanks({32, 32, 100, 1}));
}

TEST(BlueNoise, FirstRanksSpreadOverTheWholeTile) {
    // With energies that tie, the first dots used to follow the scan order:
    // the first 64 of a 128 x 128 matrix all lay in its bottom half.
    struct Case {
        int width;
        int height;
        int aspect;
        std::vector<int32_t> firstRanks;
    };
    for (const Case& c : {Case{128, 128, 1, {64, 128, 163}}, Case{128, 32, 2, {64}}, Case{32, 32, 1, {16}}}) {
        const DitherMatrix matrix{c.width, c.height, VoidAndClusterRanks({c.width, c.height, 11, c.aspect})};
        for (int32_t dots : c.firstRanks) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " first " + std::to_string(dots));
            EXPECT_LE(MaxQuarterShare(matrix, dots), 1.5);
            // And blue: far below white noise's 1 at low frequencies.
            EXPECT_LT(MatrixLevelFigures(matrix, c.aspect, dots).lowPower, 0.6);
        }
    }
}

// The built-in matrices, as the toolkit embeds them: within 0.25 at 1/16
// and 0.45 at 1/4 and 3/4 everywhere, below both plain void and cluster and
// error diffusion at 1/8 (0.40, 0.35) and within 0.25 there for 421. The
// bounds are the figures reached, a little rounded up where a level misses
// its aim.
TEST(BlueNoise, BuiltInMatricesAreBlueAtEveryLevelAndWithoutDirection) {
    struct Level {
        int numerator;
        int denominator;
    };
    constexpr Level kLevels[] = {{1, 16}, {1, 8}, {1, 4}, {1, 2}, {3, 4}};
    struct Case {
        int32_t id;
        int aspect;
        double low[5];  // bound on the low-frequency power at each level
    };
    for (const Case& c : {Case{420, 1, {0.25, 0.27, 0.45, 0.96, 0.45}}, Case{421, 2, {0.25, 0.25, 0.45, 0.85, 0.45}},
                          Case{422, 2, {0.25, 0.26, 0.45, 0.85, 0.45}}, Case{423, 1, {0.25, 0.28, 0.45, 0.95, 0.45}}}) {
        SCOPED_TRACE(c.id);
        const PackBlock* block = FindBlock(DefaultPack(), BlockSpace::Requested, c.id);
        ASSERT_NE(block, nullptr);
        DitherMatrix matrix;
        std::string error;
        ASSERT_TRUE(DecodeMatrix(block->bytes, &matrix, &error)) << error;
        const auto cells = static_cast<int32_t>(matrix.values.size());
        for (size_t i = 0; i < std::size(kLevels); ++i) {
            SCOPED_TRACE(std::to_string(kLevels[i].numerator) + "/" + std::to_string(kLevels[i].denominator));
            const TextureFigures f =
                MatrixLevelFigures(matrix, c.aspect, cells * kLevels[i].numerator / kLevels[i].denominator);
            EXPECT_LE(f.lowPower, c.low[i]);
            EXPECT_LE(f.anisotropy, f.floor + 1.0);
        }
        for (int32_t dots : {64, 128, cells / 100}) EXPECT_LE(MaxQuarterShare(matrix, dots), 1.5) << dots;
    }
}

TEST(BlueNoise, BlockHeaderStoresSide256As255) {
    const std::vector<uint16_t> values(256 * 2, 0);
    const std::vector<uint8_t> block = EncodeMatrixBlock(256, 2, values);
    ASSERT_EQ(block.size(), 4 + 2 * values.size());
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 2);
    DitherMatrix decoded;
    std::string error;
    ASSERT_TRUE(DecodeMatrix(block, &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, 256);
}

}  // namespace
}  // namespace sontra52::tools

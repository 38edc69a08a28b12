// The texture measurements: transforms, spectrum figures on patterns whose
// answer is known, and the analyse-matrix command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

#include "analyse/fft.h"
#include "analyse/texture_spectrum.h"
#include "command_fixtures.h"

namespace sontra52::tools {
namespace {

// The reference is the plain sum with a negative exponent and no 1/n factor, so a change of sign
// or scale in Transform fails here. Length 6 is the one that is not a power of two. Transform
// works in place, which is why x is kept untouched as the input of the sum.
TEST(Transform, MatchesTheDirectSumForEveryLength) {
    const double pi = std::acos(-1.0);
    for (int n : {1, 2, 6, 8, 64}) {
        std::vector<std::complex<double>> x(n);
        for (int j = 0; j < n; ++j) x[j] = {std::sin(1.0 + 3 * j), std::cos(0.5 * j * j)};
        std::vector<std::complex<double>> fast = x;
        Transform(fast.data(), n, 1);
        for (int k = 0; k < n; ++k) {
            std::complex<double> sum = 0;
            for (int j = 0; j < n; ++j) sum += x[j] * std::polar(1.0, -2 * pi * j * k / n);
            EXPECT_NEAR(std::abs(fast[k] - sum), 0, 1e-9) << "n " << n << " k " << k;
        }
    }
}

// Each cell holds its own index as its rank, so for any n up to the cell count exactly n cells
// have a rank below n. Ranks are 16 bits wide, which limits a matrix to 65536 cells; the largest
// here has 128 x 128 = 16384.
DitherMatrix ScanOrder(int width, int height) {
    DitherMatrix matrix{width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height)};
    for (size_t i = 0; i < matrix.values.size(); ++i) matrix.values[i] = static_cast<uint16_t>(i);
    return matrix;
}

// Permutes ScanOrder by swaps from the last cell down, each with a cell at or before it, so the
// ranks stay unique. The generator's unsigned arithmetic wraps modulo 2^32, so a seed gives the
// same matrix on every run.
DitherMatrix Shuffled(int width, int height, uint32_t seed) {
    DitherMatrix matrix = ScanOrder(width, height);
    for (size_t i = matrix.values.size() - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the index is taken from
        // the bits above the lowest eight.
        std::swap(matrix.values[i], matrix.values[(seed >> 8) % (i + 1)]);
    }
    return matrix;
}

// With periodX above zero the pattern is columns and periodY is ignored; otherwise it is rows and
// periodY must be above zero. An even period gives half coverage: with period 4, positions 0 and 1
// are dots, 2 and 3 blank.
BinaryPattern Stripes(int width, int height, int periodX, int periodY) {
    BinaryPattern page{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool dot = periodX > 0 ? x % periodX < periodX / 2 : y % periodY < periodY / 2;
            page.dots[static_cast<size_t>(y) * width + x] = dot ? 1 : 0;
        }
    }
    return page;
}

TEST(TextureFigures, WhiteNoiseIsOneAndWithoutDirection) {
    for (int32_t share : {16, 4, 2}) {
        SCOPED_TRACE(share);
        const DitherMatrix noise = Shuffled(128, 128, 7);
        // The shares give 1024, 4096 and 8192 dots on the 16384 cells, so the white-noise figures
        // must hold whatever the coverage.
        const TextureFigures f = MatrixLevelFigures(noise, 1, 128 * 128 / share);
        EXPECT_NEAR(f.lowPower, 1.0, 0.2);
        EXPECT_NEAR(f.anisotropy, f.floor, 0.6);
        EXPECT_NEAR(f.floor, 0.0, 0.5);  // one periodogram: var / mean^2 about 1
    }
}

TEST(TextureFigures, BandsAndStripesShowTheirFaults) {
    // Scan order puts the first half of the ranks in the top half: all power
    // at the lowest frequency.
    const TextureFigures bands = MatrixLevelFigures(ScanOrder(64, 64), 1, 64 * 32);
    EXPECT_GT(bands.lowPower, 5);
    // Columns two dots wide, two apart: one frequency, in one direction.
    TextureFigures stripes;
    // The two calls fill one struct between them. Both page sizes are whole multiples of the
    // period 4, so the stripes fall on an exact frequency, 64 cycles in 256 dots, and the peak can
    // be compared as exactly 0.25.
    LowFrequencyFigures(Stripes(256, 256, 4, 0), 1, &stripes);
    AnisotropyFigures(Stripes(64, 64, 4, 0), 1, {64, 64}, &stripes);
    EXPECT_DOUBLE_EQ(stripes.peak, 0.25);
    EXPECT_GT(stripes.anisotropy, stripes.floor + 10);
}

TEST(TextureFigures, FrequenciesAreOnPaperForUnequalResolutions) {
    // On a grid of twice the horizontal resolution, columns of period 8 dots
    // and rows of period 4 dots are the same 1/8 cycle per horizontal spacing.
    struct Case {
        int periodX;
        int periodY;
        int aspect;
        double peak;
    };
    for (const Case& c : {Case{8, 0, 2, 0.125}, Case{0, 4, 2, 0.125}, Case{0, 4, 1, 0.25}}) {
        TextureFigures f;
        // The height is divided by the aspect so that the page is square on paper: 256 dots across
        // match 128 rows at aspect 2. Rows of period 4 make 1/4 cycle per row, and a row there is
        // two horizontal spacings, which gives 0.125.
        LowFrequencyFigures(Stripes(256, 256 / c.aspect, c.periodX, c.periodY), c.aspect, &f);
        EXPECT_DOUBLE_EQ(f.peak, c.peak) << c.periodX << " " << c.periodY << " aspect " << c.aspect;
        // Half the cells are dots in each case, hence the 0.5 under the root: the result is 0.5 at
        // aspect 2 and about 0.707 at aspect 1.
        EXPECT_DOUBLE_EQ(f.principal, std::sqrt(0.5 / c.aspect));
    }
}

TEST(TextureFigures, APageMeasuresOnePeriodWhenItRepeatsAndItsTilesWhenNot) {
    const DitherMatrix matrix = Shuffled(64, 32, 3);
    const TextureFigures direct = MatrixLevelFigures(matrix, 1, 512);
    // 1024 is a whole multiple of both 64 and 32, so the tiles repeat across the page without a
    // cut one at the edge.
    const TextureFigures page = PageFigures(TilePattern(ThresholdPattern(matrix, 512), 1024, 1024), 1);
    EXPECT_DOUBLE_EQ(page.anisotropy, direct.anisotropy);
    EXPECT_DOUBLE_EQ(page.floor, direct.floor);
    EXPECT_NEAR(page.lowPower, direct.lowPower, 1e-9);
    // A page that never repeats: sixteen 256 x 256 periodograms averaged
    // bring the floor down by about 10 log10(16) = 12 dB.
    BinaryPattern tall{1024, 1024, std::vector<uint8_t>(1024 * 1024)};
    uint32_t state = 5;
    for (uint8_t& dot : tall.dots) {
        state = state * 1664525u + 1013904223u;
        // The top two bits are zero for one state in four, which gives about the coverage of the
        // tiled page above, 512 of 2048 cells.
        dot = (state >> 30) == 0 ? 1 : 0;
    }
    const TextureFigures tiles = PageFigures(tall, 1);
    EXPECT_NEAR(tiles.floor, -12, 1);
}

TEST(TextureFigures, QuarterShareFindsRanksGatheredInOnePart) {
    struct Case {
        const char* name;
        DitherMatrix matrix;
        int32_t dots;
        double low;
        double high;
    };
    DitherMatrix interleaved{16, 16, std::vector<uint16_t>(256)};
    // Ranks dealt to the four quarters in turn.
    for (int i = 0; i < 256; ++i) {
        // Rank 5, for example, goes to quarter 1 at position 1, which is x 9, y 0. The first 64
        // ranks thus put 16 in each quarter, an even share. In scan order they fill the top four
        // rows, 32 in each upper quarter, twice the even share, hence the 2.0 below.
        const int quarter = i % 4;
        const int within = i / 4;
        const int x = (quarter % 2) * 8 + within % 8;
        const int y = (quarter / 2) * 8 + within / 8;
        interleaved.values[y * 16 + x] = static_cast<uint16_t>(i);
    }
    for (const Case& c :
         {Case{"scan order", ScanOrder(16, 16), 64, 2.0, 2.0}, Case{"interleaved", interleaved, 64, 1.0, 1.0},
          Case{"all", ScanOrder(16, 16), 256, 1.0, 1.0}}) {
        const double share = MaxQuarterShare(c.matrix, c.dots);
        // low and high are equal in each case, so the two bounds together demand the exact figure.
        EXPECT_GE(share, c.low) << c.name;
        EXPECT_LE(share, c.high) << c.name;
    }
}

// Standard output and error together.
std::string RunSontra52(const std::string& arguments, int* status) {
    // The process id keeps test programs that run at the same time from sharing these files.
    // GoogleTest's TempDir needs the leading colons, since plain testing finds the project's own
    // namespace first here.
    const std::string base = ::testing::TempDir() + "analyse_matrix_" + std::to_string(getpid());
    const testing::CommandRun run =
        testing::RunCommandLine(std::string(SONTRA52_COMMAND) + " " + arguments, base + ".out", base + ".err");
    *status = run.status;
    const std::string output = testing::ReadText(base + ".out") + run.err;
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return output;
}

TEST(AnalyseMatrixCommand, MeasuresBuiltInMatricesAndModes) {
    struct Case {
        const char* arguments;
        const char* expected;
    };
    // The newline before 250 ties the match to the start of a line, so a 250 elsewhere in the
    // output does not count.
    for (const Case& c : {Case{"analyse-matrix @default:423", "1/16 "}, Case{"analyse-matrix @default:422", "aspect 2"},
                          Case{"analyse-matrix --mode gray-black-dither-360-plain --input 250", "\n250 "}}) {
        int status = -1;
        const std::string output = RunSontra52(c.arguments, &status);
        EXPECT_EQ(status, 0) << c.arguments << ": " << output;
        EXPECT_NE(output.find(c.expected), std::string::npos) << c.arguments << ": " << output;
    }
}

TEST(AnalyseMatrixCommand, RefusesWhatItCannotMeasure) {
    struct Case {
        const char* arguments;
        int status;
        const char* expected;
    };
    // Status 2 goes with arguments that make no valid request, an unknown mode name among them,
    // and status 1 with a well-formed request for a matrix that cannot be had. Asking for help
    // succeeds.
    for (const Case& c : {Case{"analyse-matrix", 2, "needs a matrix or --mode"},
                          Case{"analyse-matrix @default:301", 1, "no dither matrix 301"},
                          Case{"analyse-matrix /nonexistent/m.bin", 1, "/nonexistent/m.bin"},
                          Case{"analyse-matrix @default:420 --input 3", 2, "go with --mode"},
                          Case{"analyse-matrix --mode no-such-mode", 2, "no-such-mode"},
                          Case{"analyse-matrix --help", 0, "low-frequency power"}}) {
        int status = -1;
        const std::string output = RunSontra52(c.arguments, &status);
        EXPECT_EQ(status, c.status) << c.arguments << ": " << output;
        EXPECT_NE(output.find(c.expected), std::string::npos) << c.arguments << ": " << output;
    }
}

}  // namespace
}  // namespace sontra52::tools

// Every fast path of the dither engines gives the bits of its reference, on
// random matrices, tables and inputs, with every inputStep, bit offset and
// many run cuts. Runs read from a source that faults one byte past its end,
// so a fast path that loads too far fails here in every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <random>
#include <string>

#include "dither_harness.h"
#include "engines/code_path.h"
#include "engines/engines.h"
#include "halftone/engine_tables_setup.h"
#include "halftone/grid_step_table.h"

namespace sontra52::testing {
namespace {

struct FastPathCase {
    std::string name;
    sontra52::Engine engine;  // runs the path the tables name
    void (*reference)(const EngineTables&, const EngineRun&);
    int32_t inkSet, planes, valueBytes, tableBytes;
};

void PrintTo(const FastPathCase& c, std::ostream* os) { *os << c.name; }

const FastPathCase kCases[] = {
    {"DitherOnePlane", sontra52::DitherOnePlane, DitherOnePlaneReference, 0, 1, 1, 0},
    {"DitherFourPlanes", sontra52::DitherFourPlanes, DitherFourPlanesReference, 4, 4, 3, 8 * 4},
    {"DitherSixPlanes", sontra52::DitherSixPlanes, DitherSixPlanesReference, 4, 6, 3, 32 * 32 * 32 * 6},
};

// The fast levels this CPU runs; the reference itself is not compared.
std::vector<CodePath> FastLevels() {
    std::vector<CodePath> levels;
    for (CodePath p : {CodePath::kSse41, CodePath::kAvx2, CodePath::kAvx512}) {
        if (p <= SupportedCodePath()) levels.push_back(p);
    }
    return levels;
}

constexpr int32_t kWidth = 600;

// A random instance: matrix of any power-of-two width, values either a
// shuffled 0..N-1 or any numbers up to and past 16 bits; dot counts from 0 to
// beyond N (and past 16 bits), so stacked bands both fit and overflow; random
// ink tables and a random axis.
EngineFixture RandomFixture(const FastPathCase& c, int32_t halftoneMethod, std::mt19937& random) {
    const int32_t width = 1 << (random() % 9);
    const int32_t height = 1 + static_cast<int32_t>(random() % std::min<uint32_t>(256, 42107 / width));
    EngineFixture f(EngineMode(halftoneMethod, c.inkSet, 720, 720, kWidth), width, height);
    const int32_t cells = width * height;
    // Now and then values beyond 16 bits, which the word-wide paths must
    // leave to the others.
    const auto kind = static_cast<uint32_t>(random() % 8);
    if (kind < 4) {
        std::shuffle(f.matrix.begin(), f.matrix.end(), random);
    } else {
        const uint32_t valueRange = kind == 7 ? 100000 : 65536;
        for (int32_t& m : f.matrix) m = static_cast<int32_t>(random() % valueRange);
    }
    const auto countKind = static_cast<uint32_t>(random() % 6);
    const uint32_t countRange = countKind == 0  ? static_cast<uint32_t>(cells) + 70000
                                : countKind < 3 ? static_cast<uint32_t>(cells) + 2
                                                : static_cast<uint32_t>(cells / 3 + 1);
    for (int32_t& n : f.dotCount) n = random() % 5 == 0 ? 0 : static_cast<int32_t>(random() % countRange);
    f.table.resize(static_cast<std::size_t>(c.tableBytes));
    for (uint8_t& b : f.table) b = random() % 4 == 0 ? 0 : static_cast<uint8_t>(random());
    uint8_t axis[32] = {0};
    std::vector<int32_t> inner(254);
    std::iota(inner.begin(), inner.end(), 1);
    std::shuffle(inner.begin(), inner.end(), random);
    std::sort(inner.begin(), inner.begin() + 30);
    for (int32_t k = 0; k < 30; ++k) axis[k + 1] = static_cast<uint8_t>(inner[static_cast<std::size_t>(k)]);
    axis[31] = 255;
    BuildGridStepTable(axis, f.gridStep.data());
    f.instance.lut.points0 = 32;
    f.Bind();
    return f;
}

// Source bytes with runs of repeated values and, for colour, white pixels,
// as images have them; else neighbouring pixels would rarely share nodes.
std::vector<uint8_t> RandomSource(std::size_t bytes, int32_t valueBytes, std::mt19937& random) {
    std::vector<uint8_t> s(bytes);
    for (std::size_t i = 0; i < bytes;) {
        const std::size_t run = static_cast<std::size_t>(valueBytes) * (1 + random() % 6);
        const bool white = random() % 8 == 0;
        uint8_t value[3];
        for (uint8_t& v : value) v = white ? 255 : static_cast<uint8_t>(random());
        for (std::size_t k = 0; k < run && i < bytes; ++k, ++i) s[i] = value[i % static_cast<std::size_t>(valueBytes)];
    }
    return s;
}

// Bytes of input a run of count pixels reads.
std::size_t InputBytes(const FastPathCase& c, int32_t inputStep, uint32_t count) {
    if (c.valueBytes == 1) return inputStep == 1 ? (count + 1) / 2 : inputStep == -1 ? 2 * count : count;
    return 3 * static_cast<std::size_t>(inputStep == 1 ? (count + 1) / 2 : count);
}

class FastPaths : public ::testing::TestWithParam<FastPathCase> {};

TEST_P(FastPaths, GiveTheBitsOfTheReference) {
    const FastPathCase& c = GetParam();
    const std::vector<CodePath> levels = FastLevels();
    if (levels.empty()) GTEST_SKIP() << "this CPU has no fast level";
    std::mt19937 random(1452);
    const uint32_t counts[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 64, 255, 256, 257, 599, 600};
    for (int32_t fixtureIndex = 0; fixtureIndex < 24; ++fixtureIndex) {
        const int32_t method = c.inkSet == 0 ? (fixtureIndex % 2 == 0 ? 3 : 0) : (c.planes == 4 ? 0 : 3);
        EngineFixture f = RandomFixture(c, method, random);
        for (int32_t inputStep : {0, 1, -1, 2}) {
            f.instance.printMode.inputStep = inputStep;
            BuildEngineTables(&f.instance);
            EngineTables tables = f.instance.engineTables;
            for (uint32_t count : counts) {
                for (int32_t bitOffset = 0; bitOffset < 8; ++bitOffset) {
                    const uint32_t start = static_cast<uint32_t>(random() % (kWidth - count + 1));
                    const uint32_t row = random() % 3 == 0 ? 0xFFFFFFF0u + random() % 16 : random() % 1000;
                    const GuardedSource source(RandomSource(InputBytes(c, inputStep, count), c.valueBytes, random));
                    Planes expected(c.planes, 80);
                    for (uint8_t& b : expected.bytes) b = static_cast<uint8_t>(random());
                    const Planes initial = expected;
                    const EngineRun reference{
                        source.data(), expected.Plane(0), expected.stride, bitOffset, count, start, row};
                    c.reference(tables, reference);
                    for (CodePath level : levels) {
                        SCOPED_TRACE(::testing::Message()
                                     << "level " << static_cast<int32_t>(level) << " matrix " << tables.matrixWidth
                                     << "x" << tables.matrixHeight << " inputStep " << inputStep << " count " << count
                                     << " start " << start << " bitOffset " << bitOffset << " row " << row << " method "
                                     << method);
                        Planes actual = initial;
                        tables.path = level;
                        RunHistory history{};
                        c.engine(tables, {source.data(), actual.Plane(0), actual.stride, bitOffset, count, start, row},
                                 history);
                        ASSERT_EQ(actual.bytes, expected.bytes);
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FastPaths, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FastPathCase>& p) { return p.param.name; });

// The 16-bit lanes of the four-plane paths hold matrix values and M up to
// 32,767 and counts up to 32,768. At those limits (the 256 x 128 matrix of
// the default pack with full counts) and one past each, every level must give
// the reference's bits; random instances rarely meet these cases.
TEST(FastPathsDitherFourPlanes, AtTheLimitsOfSixteenBitLanes) {
    const std::vector<CodePath> levels = FastLevels();
    if (levels.empty()) GTEST_SKIP() << "this CPU has no fast level";
    struct {
        const char* name;
        int32_t width, height;
        int32_t valueMax;  // -1: 0 .. cells - 1 shuffled
        int32_t countMax;
    } const cases[] = {
        {"M 32,767, counts up to 32,768", 256, 128, -1, 32768},
        {"a count of 32,769", 256, 128, -1, 32769},
        {"M 40,959, values and counts small", 256, 160, 32767, 32767},
        {"a value of 32,768 above M", 128, 128, 32768, 32768},
    };
    std::mt19937 random(3277);
    for (const auto& c : cases) {
        EngineFixture f(EngineMode(0, 4, 720, 720, kWidth), c.width, c.height);
        if (c.valueMax < 0) {
            std::shuffle(f.matrix.begin(), f.matrix.end(), random);
        } else {
            for (std::size_t k = 0; k < f.matrix.size(); ++k) {
                f.matrix[k] = k % 7 == 0 ? c.valueMax : static_cast<int32_t>(random() % (c.valueMax + 1u));
            }
        }
        for (int32_t& n : f.dotCount) n = static_cast<int32_t>(random() % (c.countMax + 1u));
        f.dotCount[255] = c.countMax;
        f.table.resize(8 * 4);
        for (uint8_t& b : f.table) b = random() % 3 == 0 ? 255 : static_cast<uint8_t>(random());
        f.Bind();
        BuildEngineTables(&f.instance);
        EngineTables tables = f.instance.engineTables;
        for (const uint32_t row : {0u, 77u}) {
            const GuardedSource source(RandomSource(3 * kWidth, 3, random));
            Planes expected(4, 80);
            DitherFourPlanesReference(tables, {source.data(), expected.Plane(0), expected.stride, 0, kWidth, 0, row});
            for (const CodePath level : levels) {
                Planes actual(4, 80);
                tables.path = level;
                RunHistory history{};
                sontra52::DitherFourPlanes(tables, {source.data(), actual.Plane(0), actual.stride, 0, kWidth, 0, row},
                                           history);
                EXPECT_EQ(actual.bytes, expected.bytes) << c.name << ", " << CodePathName(level) << ", row " << row;
            }
        }
    }
}

// The environment decides the code path of every new instance.
TEST(CodePath, TheEnvironmentForcesTheReference) {
    const char* forced = std::getenv("SONTRA52_FORCE_SCALAR");
    const bool expectReference = forced != nullptr && forced[0] != '\0' && std::string(forced) != "0";
    EngineFixture f = OnePlaneFixture();
    BuildEngineTables(&f.instance);
    EXPECT_EQ(f.instance.engineTables.path, expectReference ? CodePath::kReference : SupportedCodePath());
}

}  // namespace
}  // namespace sontra52::testing

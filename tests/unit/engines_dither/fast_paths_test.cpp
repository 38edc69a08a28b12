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
#include "scoped_environment.h"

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

// Runs the reference, then every fast level, on one run over the same random
// planes: each must leave the planes as the reference does.
void ExpectSameBits(const FastPathCase& c, EngineTables tables, const std::vector<CodePath>& levels,
                    const uint8_t* source, int32_t bitOffset, uint32_t count, uint32_t start, uint32_t row,
                    std::mt19937& random) {
    Planes expected(c.planes, 80);
    for (uint8_t& b : expected.bytes) b = static_cast<uint8_t>(random());
    const Planes initial = expected;
    c.reference(tables, {source, expected.Plane(0), expected.stride, bitOffset, count, start, row});
    for (CodePath level : levels) {
        SCOPED_TRACE(::testing::Message() << "level " << static_cast<int32_t>(level));
        Planes actual = initial;
        tables.path = level;
        RunHistory history{};
        c.engine(tables, {source, actual.Plane(0), actual.stride, bitOffset, count, start, row}, history);
        ASSERT_EQ(actual.bytes, expected.bytes);
    }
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
                    SCOPED_TRACE(::testing::Message()
                                 << "matrix " << tables.matrixWidth << "x" << tables.matrixHeight << " inputStep "
                                 << inputStep << " count " << count << " start " << start << " bitOffset " << bitOffset
                                 << " row " << row << " method " << method);
                    ASSERT_NO_FATAL_FAILURE(
                        ExpectSameBits(c, tables, levels, source.data(), bitOffset, count, start, row, random));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FastPaths, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FastPathCase>& p) { return p.param.name; });

// Six-plane sources shaped after the edges of the fast paths' blocks: white
// pixels leave the smoothing state alone, so whites at block edges, whole
// white blocks and white stretches across blocks must carry the previous
// pixel over; smooth ramps keep pixels near each other for hundreds of
// pixels, so the smoothing runs on across blocks; near-white colours reach the
// last node of the table, which must be read without passing its end.
struct SixPlaneSource {
    std::string name;
    uint8_t (*component)(uint32_t pixel, int32_t k, std::mt19937& random);
};

const SixPlaneSource kSixPlaneSources[] = {
    {"white edges",
     [](uint32_t pixel, int32_t k, std::mt19937&) -> uint8_t {
         // White stretches of 1 to 40 pixels starting at every block
         // position, in a ramp whose pixels either side of them are near.
         const uint32_t at = pixel % 97, length = 1 + (pixel / 97) % 40;
         return at < length ? 255 : static_cast<uint8_t>(pixel / 5 + 70 * k);
     }},
    {"white blocks",
     [](uint32_t pixel, int32_t k, std::mt19937&) -> uint8_t {
         // Pixels 16 to 47 and 112 to 120 of every 128 white, the rest a ramp.
         const uint32_t at = pixel % 128;
         return (at >= 16 && at < 48) || (at >= 112 && at <= 120) ? 255 : static_cast<uint8_t>(pixel / 3 + 40 * k);
     }},
    {"smooth ramp",
     [](uint32_t pixel, int32_t k, std::mt19937&) -> uint8_t {
         return static_cast<uint8_t>((pixel * (k + 1)) / 7 + 60 * k);
     }},
    {"near white",
     [](uint32_t pixel, int32_t k, std::mt19937& random) -> uint8_t {
         // Mostly 240..255 and never white in all three: the top nodes.
         return k == 2 && pixel % 5 == 0 ? 254 : static_cast<uint8_t>(240 + random() % 16);
     }},
};

void PrintTo(const SixPlaneSource& s, std::ostream* os) { *os << s.name; }

class SixPlaneFastPaths : public ::testing::TestWithParam<SixPlaneSource> {};

TEST_P(SixPlaneFastPaths, GiveTheBitsOfTheReferenceAtBlockEdges) {
    const SixPlaneSource& shape = GetParam();
    const std::vector<CodePath> levels = FastLevels();
    if (levels.empty()) GTEST_SKIP() << "this CPU has no fast level";
    std::mt19937 random(5206);
    const FastPathCase& c = kCases[2];
    const uint32_t counts[] = {15, 16, 17, 63, 64, 65, 127, 129, 600};
    for (int32_t fixtureIndex = 0; fixtureIndex < 6; ++fixtureIndex) {
        EngineFixture f = RandomFixture(c, 3, random);
        // Half the fixtures with counts that fit 16 bits, which the
        // register lookups need.
        if (fixtureIndex % 2 == 0) {
            for (int32_t& n : f.dotCount) n %= 65536;
            f.Bind();
        }
        // The table at the very end of readable memory.
        const GuardedSource table(f.table);
        for (int32_t inputStep : {0, 1}) {
            f.instance.printMode.inputStep = inputStep;
            BuildEngineTables(&f.instance);
            EngineTables tables = f.instance.engineTables;
            tables.table = table.data();
            for (uint32_t count : counts) {
                for (int32_t bitOffset : {0, 3, 7}) {
                    const uint32_t start = static_cast<uint32_t>(random() % (kWidth - count + 1));
                    const auto row = static_cast<uint32_t>(random() % 1000);
                    std::vector<uint8_t> bytes(InputBytes(c, inputStep, count));
                    for (std::size_t i = 0; i < bytes.size(); ++i) {
                        bytes[i] = shape.component(static_cast<uint32_t>(i / 3), static_cast<int32_t>(i % 3), random);
                    }
                    const GuardedSource source(bytes);
                    SCOPED_TRACE(::testing::Message()
                                 << "fixture " << fixtureIndex << " inputStep " << inputStep << " count " << count
                                 << " start " << start << " bitOffset " << bitOffset << " row " << row);
                    ASSERT_NO_FATAL_FAILURE(
                        ExpectSameBits(c, tables, levels, source.data(), bitOffset, count, start, row, random));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SixPlaneFastPaths, ::testing::ValuesIn(kSixPlaneSources),
                         [](const ::testing::TestParamInfo<SixPlaneSource>& p) {
                             std::string name = p.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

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

// The environment decides the code path of every new instance: the reference
// when forced, else the best the CPU has, never above the named limit; a
// limit it cannot read caps it at the reference.
TEST(CodePath, TheEnvironmentForcesOrLimitsThePath) {
    struct Case {
        const char* force;  // nullptr: unset
        const char* limit;  // nullptr: unset
        CodePath expected;  // before the CPU's own limit
    };
    const CodePath supported = SupportedCodePath();
    const ScopedEnvironment environment({"SONTRA52_FORCE_SCALAR", "SONTRA52_CODE_PATH_LIMIT"});
    for (const Case& c : {Case{nullptr, nullptr, CodePath::kAvx512}, Case{"1", nullptr, CodePath::kReference},
                          Case{"0", nullptr, CodePath::kAvx512}, Case{nullptr, "sse4.1", CodePath::kSse41},
                          Case{nullptr, "avx2", CodePath::kAvx2}, Case{nullptr, "avx512", CodePath::kAvx512},
                          Case{nullptr, "reference", CodePath::kReference}, Case{nullptr, "", CodePath::kAvx512},
                          Case{nullptr, "avx-2", CodePath::kReference}, Case{"1", "avx2", CodePath::kReference}}) {
        ScopedEnvironment::Set("SONTRA52_FORCE_SCALAR", c.force);
        ScopedEnvironment::Set("SONTRA52_CODE_PATH_LIMIT", c.limit);
        EngineFixture f = OnePlaneFixture();
        BuildEngineTables(&f.instance);
        EXPECT_EQ(f.instance.engineTables.path, c.expected < supported ? c.expected : supported)
            << "force " << (c.force != nullptr ? c.force : "unset") << ", limit "
            << (c.limit != nullptr ? c.limit : "unset");
    }
}

}  // namespace
}  // namespace sontra52::testing

// Whole planes of canned pages, pinned bit for bit: every engine, with plain,
// enhanced and calibrated colour matching, hashed per plane and compared with
// tests/data/golden_planes.txt. Any change in what the library prints shows
// up here, including one that no behavioural test would notice.
//
// Regenerating: run host_tests with SONTRA52_UPDATE_GOLDEN=1 to write the data
// file anew from what the library prints now; review the diff before
// committing it. Without the variable the file is only read: a missing file,
// a case it lacks and a case it has that no longer exists all fail. CI never
// sets the variable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_driver.h"
#include "resource_builders.h"
#include "sontra52.h"

namespace sontra52::testing {
namespace {

constexpr uint32_t kWidth = 203;  // odd, so every line ends in a part byte
constexpr uint32_t kRows = 40;
constexpr uint32_t kStride = (kWidth + 7) / 8;
constexpr int32_t kCurveSetId = 70;

const char* const kGoldenPath = SONTRA52_TEST_DATA_DIR "/golden_planes.txt";

uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}
constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;

// ---- canned pages: light levels (255 is paper white), integers only ----

enum class Page { kPhoto, kPatches };

// Folds any non-negative value into a 0..255..0 triangle, so ramps stay smooth.
uint8_t Triangle(int64_t t) {
    const int64_t v = t % 510;
    return static_cast<uint8_t>(v <= 255 ? v : 510 - v);
}

uint8_t PhotoLevel(uint32_t x, uint32_t y, int c) {
    const int64_t dx = int64_t{x} - 101, dy = int64_t{y} - 17;
    return Triangle(int64_t{x} * (3 + c) * 2 + int64_t{y} * (5 + 2 * c) * 3 + (dx * dx + dy * dy) / (16 + 8 * c));
}

// Flat patches 24 wide and 8 high with white gaps of 5 columns and 2 rows;
// the palette runs from full ink to paper, so both ends occur.
uint8_t PatchLevel(uint32_t x, uint32_t y, int c) {
    static const uint8_t kPalette[] = {0, 255, 32, 224, 64, 192, 96, 160, 128};
    if (x % 29 >= 24 || y % 10 >= 8) return 255;
    return kPalette[(x / 29 * 3 + y / 10 * 5 + static_cast<uint32_t>(c) * 7) % 9];
}

uint8_t Level(Page page, uint32_t x, uint32_t y, int c) {
    return page == Page::kPhoto ? PhotoLevel(x, y, c) : PatchLevel(x, y, c);
}

// ---- how the page is handed over ----

// Whole lines, or runs of 1..37 pixels cut by an integer sequence with an
// occasional skipped stretch, so runs start at every bit offset and the
// engines' state carries across cuts and gaps.
struct Run {
    uint32_t start;
    uint32_t count;
};

std::vector<Run> Runs(bool cut, uint32_t y) {
    if (!cut) return {{0, kWidth}};
    std::vector<Run> runs;
    uint32_t state = 0x9E3779B9u ^ (y * 0x85EBCA6Bu);
    uint32_t x = 0;
    while (x < kWidth) {
        state = state * 1103515245u + 12345u;
        if (((state >> 9) & 7) == 0) {
            x += 1 + (state >> 20) % 5;  // left for the host to fill: stays blank
            continue;
        }
        const uint32_t n = 1 + (state >> 16) % 37;
        const uint32_t count = x + n > kWidth ? kWidth - x : n;
        runs.push_back({x, count});
        x += count;
    }
    return runs;
}

// The source bytes of one run in the layout inputStep asks for.
std::vector<uint8_t> Source(Page page, int components, int32_t inputStep, Run run, uint32_t y) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < run.count; ++i) {
        const uint32_t x = run.start + i;
        if (inputStep == 1 && i % 2 == 1) continue;  // pairs share their first pixel's value
        for (int c = 0; c < components; ++c) out.push_back(Level(page, x, y, c));
        if (inputStep == -1 && components == 1) {
            // Two bytes per pixel, the smaller is used: put it second half the time.
            const uint8_t level = out.back();
            const auto other = static_cast<uint8_t>(level + (255 - level) * ((x * 7 + y) % 5) / 4);
            if ((x + y) % 2 == 0) {
                out.back() = other;
                out.push_back(level);
            } else {
                out.push_back(other);
            }
        }
    }
    return out;
}

// ---- colour matching ----

enum class Look { kPlain, kEnhanced, kCalibrated };

struct Engine {
    const char* name;
    int32_t method;
    int32_t inkSet;
    int32_t x, y;
};

const Engine kEngines[] = {
    {"gray-dither", 3, 0, 720, 720},          {"gray-two-level", 0, 0, 720, 720},
    {"gray-diffusion-720", 1, 0, 720, 720},   {"gray-diffusion-1440", 1, 0, 1440, 720},
    {"colour-two-level", 0, 4, 720, 720},     {"colour-dither", 3, 4, 720, 720},
    {"colour-diffusion-720", 1, 4, 720, 720}, {"colour-diffusion-1440", 1, 4, 1440, 720},
};

struct Canned {
    const char* name;
    Page page;
    bool cut;
    int32_t inputStep;
    Look look;
};

// Calibration rewrites the colour table after the gray-to-black table is
// made, so only the colour engines show its curves.
const Canned kPages[] = {
    {"photo-enhanced", Page::kPhoto, false, 0, Look::kEnhanced},
    {"patches", Page::kPatches, false, 0, Look::kPlain},
    {"runs-step1-calibrated", Page::kPhoto, true, 1, Look::kCalibrated},
    {"runs-step-1", Page::kPatches, true, -1, Look::kPlain},
};

PrintMode ModeFor(const Engine& e, int32_t inputStep) {
    PrintMode mode{};
    mode.halftoneMethod = e.method;
    mode.inkSet = e.inkSet;
    mode.sourceFormat = e.inkSet == 0 ? 0 : 1;
    mode.xResolution = e.x;
    mode.yResolution = e.y;
    mode.inputStep = inputStep;
    mode.lineWidth = static_cast<int32_t>(kWidth);
    return mode;
}

// The standard store, with an index that matches both mode names the
// settings can select and, for the enhanced look, a table carrying ink
// balance and a saturation boost; the calibrated look adds its four blocks.
BlockStore StoreFor(const PrintMode& mode, Look look) {
    const int channels = ChannelsFor(mode);
    BlockStore store = StandardStore(mode, channels);
    std::string method = "M";
    method += std::to_string(mode.halftoneMethod == 0 ? 3 : mode.halftoneMethod);
    const auto record = [&](int32_t id, const char* modeName) {
        return IndexRecord{id, 20, method, "PLAIN", mode.xResolution, mode.yResolution, modeName, 0};
    };
    store.Put(0, BuildIndex({record(10, "C0"), record(10, "C4")}));

    ColorTableDesign design;
    design.channels = channels;
    design.axis = EvenAxis(9);
    design.tableType = 1;
    design.densityLow = 250;
    if (look == Look::kEnhanced) {
        design.dominantTrim[0] = 6, design.dominantTrim[1] = 2, design.dominantTrim[2] = 9;
        design.pairShift[0] = 4, design.pairShift[1] = -3, design.pairShift[2] = 2;
        design.pairTrim[0] = 5, design.pairTrim[1] = -2, design.pairTrim[2] = 3;
        design.saturationBoost = 12;
    }
    store.Put(10, BuildColorTable(design));

    if (look == Look::kCalibrated) {
        // Rows swapped in pairs; current levels 3 and 6 away from the
        // header's pick curves other than the neutral one.
        std::vector<uint8_t> rowMap = {7};
        for (int i = 0; i < channels; ++i) rowMap.push_back(static_cast<uint8_t>((i ^ 1) < channels ? i ^ 1 : i));
        rowMap.push_back(254);
        rowMap.push_back(255);
        store.Put(980, rowMap);
        static const uint8_t kCurrent[] = {53, 44, 50, 56, 47, 50};
        store.Put(990, std::vector<uint8_t>(kCurrent, kCurrent + channels));
        store.Put(900, BuildIndex({record(kCurveSetId, "C0")}));
        std::vector<uint8_t> curves(21 * 256);
        for (uint32_t k = 0; k < 21; ++k) {
            for (uint32_t v = 0; v < 256; ++v) {
                const uint32_t scaled = v * (k + 10) / 20;  // curve 10 is the identity
                curves[k * 256 + v] = static_cast<uint8_t>(scaled > 255 ? 255 : scaled);
            }
        }
        store.Put(kCurveSetId, curves);
    }
    return store;
}

struct Host {
    BlockStore store;
    std::vector<uint8_t> header;  // calibration header, read through the resource table
    ResourceTableBuilder resources;
    ColorSettings settings{};
    std::vector<int32_t> asked;

    Host(const PrintMode& mode, Look look) : store(StoreFor(mode, look)) {
        if (look == Look::kEnhanced) {
            settings.brightness = 12;
            settings.contrast = -18;
            settings.saturation = 25;
            settings.redOffset = -7;
            settings.greenOffset = 5;
            settings.blueOffset = 9;
            settings.colorMode = 2;
        }
        if (look == Look::kCalibrated) {
            header = {'C', 'W', ':', 7};
            for (int i = 0; i < ChannelsFor(mode); ++i) header.push_back(50);
            header.push_back(254);
            header.push_back(255);
            resources.Add(SONTRA52_RES_CALIBRATION, header.data());
            settings.resources = resources.Table();
        }
    }

    // The host knows each block's length, so the sized calls check them all.
    int32_t FeedCm(CmInstance* cm, int32_t* next) {
        asked.push_back(*next);
        const std::vector<uint8_t>& block = store.blocks.at(*next);
        return CmSetResourceSized(cm, block.data(), static_cast<uint32_t>(block.size()), next);
    }
    int32_t FeedHalftone(HalftoneInstance* halftone, int32_t* next) {
        const std::vector<uint8_t>& block = store.blocks.at(*next);
        return HalftoneSetResourceSized(halftone, block.data(), static_cast<uint32_t>(block.size()), next);
    }
};

// Prints the page and returns one hash per plane, or nothing on failure.
std::vector<uint64_t> PrintCase(const Engine& engine, const Canned& canned) {
    const PrintMode mode = ModeFor(engine, canned.inputStep);
    Host host(mode, canned.look);
    HostPair pair;
    int32_t next = 0;
    int32_t rc = CmNew(&host.settings, &mode, 0, &next, &pair.cm);
    while (rc == SONTRA52_OK && next != SONTRA52_NO_MORE_RESOURCES) rc = host.FeedCm(pair.cm, &next);
    EXPECT_EQ(rc, SONTRA52_OK);
    if (canned.look == Look::kCalibrated) {
        EXPECT_EQ(host.asked.back(), kCurveSetId) << "the calibration did not run";
    }
    if (rc == SONTRA52_OK) rc = HalftoneNew(&mode, CmGetLut(pair.cm), 0, &next, &pair.halftone);
    while (rc == SONTRA52_OK && next != SONTRA52_NO_MORE_RESOURCES) rc = host.FeedHalftone(pair.halftone, &next);
    EXPECT_EQ(rc, SONTRA52_OK);
    if (rc != SONTRA52_OK) return {};

    const int planes = ChannelsFor(mode);
    const int components = mode.inkSet == 0 ? 1 : 3;
    std::vector<uint8_t> page(static_cast<size_t>(kRows) * planes * kStride, 0);
    for (uint32_t y = 0; y < kRows; ++y) {
        uint8_t* line = page.data() + static_cast<size_t>(y) * planes * kStride;
        for (const Run& run : Runs(canned.cut, y)) {
            const std::vector<uint8_t> source = Source(canned.page, components, canned.inputStep, run, y);
            const int32_t result =
                Halftone(pair.halftone, source.data(), line + run.start / 8, static_cast<int32_t>(kStride),
                         static_cast<int32_t>(run.start % 8), run.count, run.start, 0, y, 0, 0);
            EXPECT_EQ(result, SONTRA52_OK) << "row " << y << " run at " << run.start;
            if (result != SONTRA52_OK) return {};
        }
    }

    std::vector<uint64_t> hashes;
    bool anyDot = false;
    for (int k = 0; k < planes; ++k) {
        uint64_t hash = kFnvBasis;
        for (uint32_t y = 0; y < kRows; ++y) {
            const uint8_t* bytes = page.data() + (static_cast<size_t>(y) * planes + k) * kStride;
            hash = Fnv1a(hash, bytes, kStride);
            for (uint32_t i = 0; i < kStride; ++i) anyDot = anyDot || bytes[i] != 0;
        }
        hashes.push_back(hash);
    }
    // An empty page would pin nothing but the absence of output.
    EXPECT_TRUE(anyDot);
    return hashes;
}

// ---- the data file ----

using Golden = std::map<std::string, std::vector<uint64_t>>;

bool ReadGolden(Golden* golden) {
    std::ifstream in(kGoldenPath);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, hex;
        fields >> name;
        std::vector<uint64_t>& hashes = (*golden)[name];
        while (fields >> hex) hashes.push_back(std::stoull(hex, nullptr, 16));
    }
    return true;
}

// The hashes as the data file spells them.
std::string Hex(const std::vector<uint64_t>& hashes) {
    std::string out;
    char hex[17];
    for (uint64_t h : hashes) {
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
        if (!out.empty()) out += ' ';
        out += hex;
    }
    return out;
}

void WriteGolden(const std::vector<std::pair<std::string, std::vector<uint64_t>>>& cases) {
    std::ofstream out(kGoldenPath, std::ios::trunc);
    out << "# Hashes of whole halftoned planes of canned pages, one line per case:\n"
           "# the case name, then the 64-bit FNV-1a hash (hex) of each plane, all\n"
           "# rows in order. Made and checked by tests/host/golden_planes_test.cpp,\n"
           "# which also generates the pages and the resources.\n"
           "#\n"
           "# To regenerate after an intended change in the printed output, run\n"
           "# host_tests with SONTRA52_UPDATE_GOLDEN=1 and review the diff. Without\n"
           "# it a case missing from this file fails the test.\n";
    for (const auto& [name, hashes] : cases) out << name << ' ' << Hex(hashes) << '\n';
    ASSERT_TRUE(out.good()) << "cannot write " << kGoldenPath;
}

TEST(GoldenPlanes, EveryEngineAndPageMatchesItsHashes) {
    const char* update = std::getenv("SONTRA52_UPDATE_GOLDEN");
    const bool regenerate = update != nullptr && std::string(update) == "1";
    Golden golden;
    if (!ReadGolden(&golden) && !regenerate) {
        FAIL() << "cannot read " << kGoldenPath << " (SONTRA52_UPDATE_GOLDEN=1 writes it)";
    }

    std::vector<std::pair<std::string, std::vector<uint64_t>>> printed;
    for (const Engine& engine : kEngines) {
        for (const Canned& canned : kPages) {
            const std::string name = std::string(engine.name) + "/" + canned.name;
            SCOPED_TRACE(name);
            std::vector<uint64_t> hashes = PrintCase(engine, canned);
            if (hashes.empty()) continue;
            const auto it = golden.find(name);
            if (regenerate) {
                // Everything is written anew below.
            } else if (it == golden.end()) {
                ADD_FAILURE() << kGoldenPath << " lacks case " << name << " (SONTRA52_UPDATE_GOLDEN=1 adds it)";
            } else {
                EXPECT_EQ(Hex(it->second), Hex(hashes)) << name << ": planes differ from " << kGoldenPath;
                golden.erase(it);
            }
            printed.emplace_back(name, std::move(hashes));
        }
    }
    if (!regenerate) {
        // A name no case makes any more was renamed or dropped without regenerating.
        for (const auto& [name, hashes] : golden) ADD_FAILURE() << kGoldenPath << " has unknown case " << name;
        return;
    }
    WriteGolden(printed);
    std::printf("wrote %s (%zu cases)\n", kGoldenPath, printed.size());
}

}  // namespace
}  // namespace sontra52::testing

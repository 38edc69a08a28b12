// Separate instances on separate threads must give exactly what a serial run
// gives: the library keeps no mutable global state.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host_driver.h"

namespace sontra52::testing {
namespace {

// Prints the same pages once serially and then on 16 threads at once, and compares the bytes.
// PrintPages builds its own store and pair for each mode, so the threads share only the constant
// mode list and write to separate slots of results.
struct ModeCase {
    int32_t halftoneMethod, inkSet, xResolution, yResolution;
};

constexpr ModeCase kModes[] = {
    {3, 0, 720, 720}, {0, 0, 720, 720}, {1, 0, 720, 720}, {1, 0, 1440, 720},
    {0, 4, 720, 720}, {3, 4, 720, 720}, {1, 4, 720, 360}, {1, 4, 1440, 720},
};

PrintMode ModeOf(const ModeCase& c) {
    PrintMode mode{};
    mode.halftoneMethod = c.halftoneMethod;
    mode.inkSet = c.inkSet;
    mode.sourceFormat = c.inkSet == 0 ? 0 : 1;
    mode.xResolution = c.xResolution;
    mode.yResolution = c.yResolution;
    mode.lineWidth = 200;
    return mode;
}

// Every page of every mode, printed by one pair per mode.
std::vector<std::vector<uint8_t>> PrintPages(int pagesPerMode) {
    std::vector<std::vector<uint8_t>> pages;
    for (const ModeCase& c : kModes) {
        const PrintMode mode = ModeOf(c);
        const BlockStore store = StandardStore(mode, ChannelsFor(mode));
        HostPair pair;
        OpenPair(store, ColorSettings{}, mode, &pair);
        if (pair.result != SONTRA52_OK) {
            // One empty page stands for the whole failed mode; the test looks for it in the serial
            // run.
            pages.push_back({});
            continue;
        }
        for (int p = 0; p < pagesPerMode; ++p) pages.push_back(HalftonePage(pair.halftone, mode, 24));
    }
    return pages;
}

TEST(Threads, SeparateInstancesMatchASerialRun) {
    constexpr int kThreads = 16;
    constexpr int kPages = 3;
    const auto serial = PrintPages(kPages);
    // Without this check, sequences failing alike everywhere would compare as equal.
    for (const auto& page : serial) ASSERT_FALSE(page.empty()) << "a sequence failed";

    std::vector<std::vector<std::vector<uint8_t>>> results(kThreads);
    std::vector<std::thread> threads;
    // Captures t by value because the loop goes on changing it; results already has its full size,
    // so no slot moves while threads write.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&results, t] { results[t] = PrintPages(kPages); });
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], serial) << "thread " << t;
}

}  // namespace
}  // namespace sontra52::testing

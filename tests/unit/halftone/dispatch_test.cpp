/*
 * Tests the front door of the halftone step: choosing an engine from the print mode, refusing bad
 * calls and handing good ones on. An instance becomes usable only after its sequence of resource
 * blocks is complete; until then a run returns 768. Refusals are checked together with the output
 * buffer, which must keep its fill pattern, so an engine that started before the checks were done
 * would be noticed.
 */
#include "halftone/dispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "halftone_test_support.h"

namespace sontra52 {
namespace {

using testing::EngineMode;
using testing::EvenGridAxis;
using testing::RunSequence;
using testing::SequenceRun;
using testing::TestLut;

TEST(Dispatch, ChoosesTheEngineByMethodInkSetAndResolution) {
    struct {
        int32_t method, inkSet, x, y;
        Engine engine;
    } const cases[] = {
        {3, 0, 720, 720, DitherOnePlane},
        {3, 0, 1440, 720, DitherOnePlane},
        {3, 4, 720, 720, DitherSixPlanes},
        {3, 3, 1440, 720, DitherSixPlanes},
        {0, 0, 1440, 720, DitherOnePlane},  // the resolution matters only for error diffusion
        {0, 4, 720, 360, DitherFourPlanes},
        {1, 0, 1440, 720, ErrorDiffuseOnePlane1440},
        {1, 0, 720, 720, ErrorDiffuseOnePlane},
        {1, 0, 720, 1440, ErrorDiffuseOnePlane},
        {1, 0, 2880, 720, ErrorDiffuseOnePlane},
        {1, 4, 1440, 720, ErrorDiffuseSixPlanes1440},
        {9, 3, 1440, 720, ErrorDiffuseSixPlanes1440},
        {1, 4, 720, 360, ErrorDiffuseSixPlanes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseEngine(EngineMode(c.method, c.inkSet, c.x, c.y, 100)).run, c.engine)
            << c.method << "/" << c.inkSet << " " << c.x << "x" << c.y;
    }
}

// A finished gray dither instance, one 100-pixel line wide.
struct Ready {
    // Must be declared before the run, whose initializer reads this table; members are initialized
    // in declaration order.
    TestLut source{6, EvenGridAxis()};
    SequenceRun run = RunSequence(EngineMode(3, 0, 720, 720, 100), source.lut);
    // The body runs before the members are destroyed, so the table still exists while the instance
    // is deleted.
    ~Ready() { EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 0); }
};

TEST(Dispatch, RefusesBadRunsWritingNothing) {
    Ready ready;
    ASSERT_EQ(ready.run.instance->ready, 1);
    HalftoneInstance* h = ready.run.instance;
    const std::vector<uint8_t> source(200, 0);
    // 50 + 51 = 101 exceeds the 100-pixel line. 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look
    // valid if summed in 32 bits. The row with 101 pixels and a set tenth argument expects 518, so
    // the length is judged first. A bit offset of 3 needs a destination even for zero pixels.
    struct {
        const char* what;
        const void* source;
        bool destination;
        int32_t bitOffset;
        uint32_t count, start;
        int32_t reserved10;
        int32_t rc;
    } const cases[] = {
        {"one pixel beyond the line", source.data(), true, 0, 51, 50, 0, 518},
        {"start + count wraps in 32 bits", source.data(), true, 0, 0xFFFFFFF0u, 0x20, 0, 518},
        {"tenth argument", source.data(), true, 0, 8, 0, 1, 522},
        {"run length before the tenth argument", source.data(), true, 0, 101, 0, 1, 518},
        {"bit offset 8", source.data(), true, 8, 8, 0, 0, 513},
        {"negative bit offset", source.data(), true, -1, 8, 0, 0, 513},
        {"no source", nullptr, true, 0, 8, 0, 0, 513},
        {"no destination", source.data(), false, 0, 8, 0, 0, 513},
        {"no destination for a partial first byte", source.data(), false, 3, 0, 0, 0, 513},
    };
    for (const auto& c : cases) {
        // A fresh buffer per case, so a stray write is blamed on the case that made it.
        std::vector<uint8_t> out(32, 0xA5);
        EXPECT_EQ(sontra52::Halftone(h, c.source, c.destination ? out.data() : nullptr, 0, c.bitOffset, c.count,
                                     c.start, 0, 0, c.reserved10, 0),
                  c.rc)
            << c.what;
        EXPECT_EQ(out, std::vector<uint8_t>(32, 0xA5)) << c.what;
    }
    EXPECT_EQ(sontra52::Halftone(nullptr, source.data(), nullptr, 0, 0, 1, 0, 0, 0, 0, 0), 513);
}

TEST(Dispatch, HandsAFullLineToTheEngine) {
    Ready ready;
    const std::vector<uint8_t> black(100, 0);
    // 100 pixels at one bit each need 12.5 bytes, rounded up to 13.
    std::vector<uint8_t> out(13, 0);
    EXPECT_EQ(sontra52::Halftone(ready.run.instance, black.data(), out.data(), 0, 0, 100, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(out[0], 0xFF);  // every cell of a black line gets its dot
    // An empty run at a whole-byte offset needs neither pointer.
    EXPECT_EQ(sontra52::Halftone(ready.run.instance, nullptr, nullptr, 0, 0, 0, 100, 0, 0, 0, 0), 0);
}

TEST(Dispatch, RefusesAnInstanceWhoseSequenceDidNotFinish) {
    TestLut source(6, EvenGridAxis());
    const PrintMode mode = EngineMode(3, 4, 720, 720, 100);
    HalftoneInstance* h = nullptr;
    int32_t next = 0;
    ASSERT_EQ(sontra52::HalftoneNew(&mode, &source.lut, 0, &next, &h), 0);
    const testing::SequenceBlocks blocks;
    const std::vector<uint8_t>* data[3] = {&blocks.ids, &blocks.grid, &blocks.matrix};
    const std::vector<uint8_t> white(300, 255);
    // Four attempts for three blocks: the run comes first in each round, so it sees the instance
    // with 0, 1, 2 and then all 3 blocks.
    for (int step = 0; step <= 3; ++step) {
        std::vector<uint8_t> out(6 * 16, 0xA5);
        const int32_t rc = sontra52::Halftone(h, white.data(), out.data(), 16, 0, 8, 0, 0, 0, 0, 0);
        EXPECT_EQ(rc, step < 3 ? 768 : 0) << "after " << step << " blocks";
        // The last round has no block left to supply, and its output is no longer expected to be
        // untouched.
        if (step < 3) {
            EXPECT_EQ(out, std::vector<uint8_t>(6 * 16, 0xA5)) << "after " << step << " blocks";
            ASSERT_EQ(sontra52::HalftoneSetResource(h, {data[step]->data(), kUnknownSize}, &next), 0);
        }
    }
    EXPECT_EQ(sontra52::HalftoneDelete(h), 0);

    // A sequence that stopped at the matrix step is not ready either.
    source.lut.densityLow = 300;
    const SequenceRun run = RunSequence(mode, source.lut);
    ASSERT_EQ(run.steps[2], 768);
    std::vector<uint8_t> out(6 * 16, 0xA5);
    EXPECT_EQ(sontra52::Halftone(run.instance, white.data(), out.data(), 16, 0, 8, 0, 0, 0, 0, 0), 768);
    // An instance that never became ready must still be deleted, and that succeeds.
    EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 0);
}

}  // namespace
}  // namespace sontra52

// A colour-matching result made by hand for the halftone tests (its grid in a
// real memory block, as colour matching leaves it) and a driver for the
// three-block halftone sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "engine_fixture.h"
#include "halftone/halftone_instance.h"
#include "halftone_blocks.h"
#include "mem/memory.h"
#include "resource_builders.h"

namespace sontra52::testing {

// Node bytes of grid node (i0, i1, i2), channel n.
using TestNode = uint8_t (*)(int32_t i0, int32_t i1, int32_t i2, int32_t n);

inline uint8_t DistinctNode(int32_t i0, int32_t i1, int32_t i2, int32_t n) {
    return static_cast<uint8_t>((i0 * 37 + i1 * 11 + i2 * 5 + n * 29) % 251);
}

struct TestLut {
    CmLut lut{};
    Block block = nullptr;  // kept apart: tests may clear lut.tableBlock

    TestLut(int32_t channels, const std::vector<uint8_t>& axis, TestNode node = DistinctNode) {
        const auto p = static_cast<int32_t>(axis.size());
        lut.channels = channels;
        lut.points0 = lut.points1 = lut.points2 = p;
        for (int32_t k = 0; k < p; ++k) lut.axis0[k] = lut.axis1[k] = lut.axis2[k] = axis[k];
        for (int32_t i = 0; i < 256; ++i) lut.grayToBlack[i] = static_cast<uint8_t>(255 - i);
        lut.densityLow = 250;
        lut.densityHigh = 100;
        lut.halftoneId = 300;
        void* address = nullptr;
        ObtainBlock(static_cast<uint32_t>(p * p * p * channels), false, &block, &address);
        lut.tableBlock = block;
        lut.table = static_cast<uint8_t*>(address);
        uint8_t* out = lut.table;
        for (int32_t i0 = 0; i0 < p; ++i0)
            for (int32_t i1 = 0; i1 < p; ++i1)
                for (int32_t i2 = 0; i2 < p; ++i2)
                    for (int32_t n = 0; n < channels; ++n) *out++ = node(i0, i1, i2, n);
    }
    ~TestLut() { ReleaseBlock(block); }
    TestLut(const TestLut&) = delete;
    TestLut& operator=(const TestLut&) = delete;
};

// The channels each colour engine reads: four for the two-level dither, six
// otherwise; gray jobs take the six-channel default too (it is not read).
inline int32_t ChannelsFor(const PrintMode& mode) { return mode.inkSet != 0 && mode.halftoneMethod == 0 ? 4 : 6; }

// Results of each call of one halftone sequence, and the instance it left.
struct SequenceRun {
    int32_t created = -1;
    int32_t steps[3] = {-1, -1, -1};
    int32_t next = 0;
    HalftoneInstance* instance = nullptr;
};

struct SequenceBlocks {
    std::vector<uint8_t> ids = IdListBlock({100, 200, 201, 202});
    std::vector<uint8_t> grid = GridBlock(EvenGridAxis());
    std::vector<uint8_t> matrix = MatrixBlock(16, 16);
};

// Creates an instance and feeds the blocks it asks for, stopping at the
// first non-zero result. The caller deletes run.instance.
inline SequenceRun RunSequence(const PrintMode& mode, const CmLut& lut, const SequenceBlocks& blocks = {}) {
    SequenceRun run;
    run.created = sontra52::HalftoneNew(&mode, &lut, 0, &run.next, &run.instance);
    if (run.created != SONTRA52_OK) return run;
    const std::vector<uint8_t>* data[3] = {&blocks.ids, &blocks.grid, &blocks.matrix};
    for (int k = 0; k < 3; ++k) {
        run.steps[k] = sontra52::HalftoneSetResource(run.instance, {data[k]->data(), kUnknownSize}, &run.next);
        if (run.steps[k] != SONTRA52_OK || run.next == SONTRA52_NO_MORE_RESOURCES) break;
    }
    return run;
}

}  // namespace sontra52::testing

// Whole sequences: fuzzed settings, print mode and blocks through colour
// matching, halftone setup and a few Halftone calls with fuzzed arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_blocks.h"
#include "resource_builders.h"

using namespace sontra52::fuzzing;

namespace {

// One draw in eight gives an arbitrary int32_t, the others an entry of usual, which must not be
// empty because size() - 1 would wrap. With the input used up, the first draw is 0 and the result
// is the smallest int32_t.
int32_t Pick(FuzzedDataProvider& input, std::initializer_list<int32_t> usual) {
    // Mostly values the library serves, sometimes anything.
    if (input.ConsumeIntegralInRange(0, 7) == 0) return input.ConsumeIntegral<int32_t>();
    const size_t i = input.ConsumeIntegralInRange<size_t>(0, usual.size() - 1);
    return *(usual.begin() + i);
}

// A well-formed block or fuzzed bytes. Well-formed blocks go through the plain
// or the sized call at random; fuzzed ones only through the sized call, since
// the plain one reads as far as a block's own header says.
struct HostBlock {
    std::vector<uint8_t> bytes;
    bool good;
};

// An exhausted input makes ConsumeBool false, so the block is then empty and marked as fuzzed.
HostBlock BlockOr(FuzzedDataProvider& input, std::vector<uint8_t> good) {
    if (input.ConsumeBool()) return {std::move(good), true};
    return {input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 4096)), false};
}

// The second draw happens only for a good block; a fuzzed one consumes no input here.
bool PlainCall(FuzzedDataProvider& input, const HostBlock& block) { return block.good && input.ConsumeBool(); }

// Source bytes a run reads, by the stepping conventions of its engine.
size_t SourceBytes(const PrintMode& mode, uint32_t count) {
    // For a count of 5, input step 1 needs 3 bytes, step -1 needs 10 and any other step 5.
    if (mode.inkSet == 0) {
        if (mode.inputStep == 1) return (count + 1) / 2;
        return mode.inputStep == -1 ? 2 * size_t{count} : count;
    }
    // Three bytes per source pixel: a count of 5 needs 9 bytes at input step 1 and 15 at any
    // other, -1 included.
    return 3 * size_t{mode.inputStep == 1 ? (count + 1) / 2 : count};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Integers are taken from the end of the input and byte strings from its front, so adding or
    // reordering draws changes what a saved input means.
    FuzzedDataProvider input(data, size);
    PrintMode mode{};
    mode.halftoneMethod = Pick(input, {0, 1, 2, 3});
    mode.densityOption = Pick(input, {0, 1, 2});
    mode.inkSet = Pick(input, {0, 3, 4, 6});
    // Nine times in ten the format follows the ink set, 0 for ink set 0 and 1 otherwise; the tenth
    // draw is independent and may contradict it.
    mode.sourceFormat = input.ConsumeIntegralInRange(0, 9) == 0 ? Pick(input, {0, 1, 6}) : (mode.inkSet != 0);
    mode.xResolution = Pick(input, {360, 720, 1440, 2880});
    mode.yResolution = Pick(input, {360, 720, 1440});
    mode.inputStep = Pick(input, {0, 1, -1, 2});
    mode.lineWidth = input.ConsumeIntegralInRange(0, 300);

    ColorSettings settings{};
    settings.curveMode = input.ConsumeIntegralInRange(0, 9) == 0;
    settings.brightness = input.ConsumeIntegralInRange(-55, 55);
    settings.contrast = input.ConsumeIntegralInRange(-55, 55);
    settings.saturation = input.ConsumeIntegralInRange(-55, 55);
    settings.redOffset = input.ConsumeIntegralInRange(-55, 55);
    settings.greenOffset = input.ConsumeIntegralInRange(-55, 55);
    settings.blueOffset = input.ConsumeIntegralInRange(-55, 55);
    settings.colorAdjust = Pick(input, {0, 1, 4});
    settings.colorMode = Pick(input, {0, 2});
    settings.grayOption = Pick(input, {0, 50});
    int32_t gamma = Pick(input, {0, 100, 150, 220, 300, 99});
    std::vector<uint8_t> curves = input.ConsumeBytes<uint8_t>(input.ConsumeBool() ? 768 : 0);
    // The curve table is either absent or exactly 768 bytes: 10 bytes drawn are padded with 758
    // zeros, while an empty draw stays empty and is not added below.
    curves.resize(curves.empty() ? 0 : 768);
    sontra52::testing::ResourceTableBuilder resources;
    // gamma and curves are locals of this function, so the addresses put in the table stay valid
    // through every library call below.
    resources.Add(SONTRA52_RES_GAMMA, &gamma);
    if (!curves.empty()) resources.Add(SONTRA52_RES_CURVE_TABLE, curves.data());
    settings.resources = resources.Table();

    static constexpr int kChannels[] = {1, 4, 6, 3};
    // The channel count is drawn apart from the mode, so a well-formed table may still be the
    // wrong one for it, such as six channels with ink set 0.
    const int channels = kChannels[input.ConsumeIntegralInRange(0, 3)];
    const std::string goodIndex = MatchingIndex(mode);
    // 100 is outside the dot-size classes the halftone side requires, so it exercises a
    // well-formed table with an unsuitable class.
    static constexpr int16_t kDotClasses[] = {250, 350, 500, 100};
    const int16_t densityLow = kDotClasses[input.ConsumeIntegralInRange(0, 3)];
    // Braced initialisers are evaluated left to right, which fixes the order in which the blocks
    // draw from the input.
    const std::vector<HostBlock> blocks = {
        BlockOr(input, std::vector<uint8_t>(goodIndex.begin(), goodIndex.end())),
        BlockOr(input, SmallTable(channels, densityLow)),
    };
    const std::vector<HostBlock> halftoneBlocks = {BlockOr(input, IdList()), BlockOr(input, Grid32()),
                                                   BlockOr(input, Matrix(32, 16))};

    CmInstance* cm = nullptr;
    int32_t next = 0;
    if (CmNew(&settings, &mode, 0, &next, &cm) != SONTRA52_OK) return 0;
    int32_t rc = SONTRA52_OK;
    for (const auto& block : blocks) {
        if (rc != SONTRA52_OK || next == SONTRA52_NO_MORE_RESOURCES) break;
        rc = PlainCall(input, block)
                 ? CmSetResource(cm, block.bytes.data(), &next)
                 : CmSetResourceSized(cm, block.bytes.data(), static_cast<uint32_t>(block.bytes.size()), &next);
    }
    // Now and then the host goes on to halftoning although colour matching
    // failed: the CmLut it passes is then incomplete.
    const bool ignoreFailure = input.ConsumeIntegralInRange(0, 7) == 0;
    HalftoneInstance* ht = nullptr;
    // Colour matching is complete only when the last call succeeded and nothing more is requested;
    // running out of blocks with rc still OK is not enough.
    if ((rc == SONTRA52_OK && next == SONTRA52_NO_MORE_RESOURCES) || ignoreFailure) {
        rc = HalftoneNew(&mode, CmGetLut(cm), 0, &next, &ht);
        for (const auto& block : halftoneBlocks) {
            if (rc != SONTRA52_OK || next == SONTRA52_NO_MORE_RESOURCES) break;
            rc = PlainCall(input, block) ? HalftoneSetResource(ht, block.bytes.data(), &next)
                                         : HalftoneSetResourceSized(ht, block.bytes.data(),
                                                                    static_cast<uint32_t>(block.bytes.size()), &next);
        }
        // Runs are made even if a halftone block was refused, as long as the instance exists, so
        // Halftone also meets an unfinished setup.
        for (int call = 0; call < 4 && ht != nullptr && input.remaining_bytes() > 0; ++call) {
            const int32_t bitOffset = input.ConsumeIntegralInRange(0, 7);
            // The limit of 310 lies above the largest drawn line width of 300, so a run can start
            // or end beyond the line.
            const uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 310);
            const uint32_t start = input.ConsumeIntegralInRange<uint32_t>(0, 310);
            const uint32_t row = input.ConsumeIntegral<uint32_t>() % 40;
            const int32_t reserved10 = input.ConsumeIntegralInRange(0, 9) == 0;
            const int32_t reserved11 = input.ConsumeIntegralInRange(0, 9) == 0;
            // Offset and count in bits are rounded up to whole bytes, plus one spare byte. Offset
            // 7 and count 310 give 324 / 8 = 40, so a stride of 41 and 246 bytes for six planes.
            const size_t stride = (static_cast<size_t>(bitOffset) + count + 7) / 8 + 1;
            std::vector<uint8_t> source = input.ConsumeBytes<uint8_t>(SourceBytes(mode, count));
            // When the input is too short the rest of the source is filled with 255, so the buffer
            // always has the length SourceBytes gives.
            source.resize(SourceBytes(mode, count), 255);
            std::vector<uint8_t> planes(6 * stride, 0);
            Halftone(ht, source.data(), planes.data(), static_cast<int32_t>(stride), bitOffset, count, start, 0, row,
                     reserved10, reserved11);
            Touch(planes.data(), planes.size());
        }
        // Deleted before cm, because it was created from the CmLut that cm supplied.
        if (ht != nullptr) HalftoneDelete(ht);
    }
    CmDelete(cm);
    return 0;
}

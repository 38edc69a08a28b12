// One halftone resource fuzzed (the id list, the grid or the matrix, chosen
// at build time by FUZZ_STEP), the others well-formed; an accepted sequence is
// run over a few runs whose placement the input chooses.
//
// Input: a mode byte, a flags byte (bit 0: plain instead of sized call for the
// fuzzed block, where the block carries its own end; bits 1-2: dot-size
// class), eight bytes of run arguments, then the block.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "fuzz_blocks.h"

using namespace sontra52::fuzzing;

#ifndef FUZZ_STEP
#error "FUZZ_STEP selects the fuzzed resource: 0 id list, 1 grid, 2 matrix"
#endif

namespace {

// A colour six-plane setup resamples 32,768 nodes, a thousand times the cost
// of the others, and the fuzzer keeps returning to it for the engines it
// reaches. Only the grid, which those modes alone read, is fuzzed with them;
// fuzz_sequence runs the six-plane engines over fuzzed id lists and matrices.
const PrintMode kModes[] = {Mode(3, 0),           Mode(1, 0, 1440, 720), Mode(1, 0),
                            Mode(0, 4),           Mode(0, 4, 1440, 720), Mode(0, 6, 720, 360),
                            Mode(3, 4),           Mode(1, 4, 720, 360),  Mode(1, 6, 1440, 720),
                            Mode(3, 6, 1440, 720)};
constexpr size_t kCheapModes = 6;
constexpr int16_t kDotClasses[] = {250, 350, 500};

size_t PickMode(uint8_t byte) { return FUZZ_STEP == 1 ? kCheapModes + byte % 4 : byte % kCheapModes; }

// Colour matching is not what these targets fuzz, and the halftone side only
// reads the CmInstance, so one finished instance per mode and class serves
// every input (they live as long as the process).
CmInstance* Matched(size_t mode, size_t dotClass) {
    static CmInstance* cache[std::size(kModes)][std::size(kDotClasses)] = {};
    CmInstance*& cm = cache[mode][dotClass];
    if (cm == nullptr) {
        const PrintMode& m = kModes[mode];
        cm = MatchedInstance(NeutralSettings(), m, m.inkSet == 0 ? 1 : (m.halftoneMethod == 0 ? 4 : 6),
                             kDotClasses[dotClass]);
    }
    return cm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 10;
    if (size < kHead) return 0;
    const size_t modeIndex = PickMode(data[0]);
    const PrintMode& mode = kModes[modeIndex];
    const bool plain = (data[1] & 1) != 0;
    const uint8_t* run = data + 2;
    CmInstance* cm = Matched(modeIndex, ((data[1] >> 1) & 3) % std::size(kDotClasses));
    if (cm == nullptr) return 0;

    HalftoneInstance* ht = nullptr;
    int32_t next = 0;
    int32_t rc = HalftoneNew(&mode, CmGetLut(cm), 0, &next, &ht);
    std::vector<uint8_t> fuzzed(data + kHead, data + size);
    static const std::vector<uint8_t> kGood[] = {IdList(), Grid32(), Matrix(32, 16)};
    const std::vector<uint8_t>* blocks[] = {FUZZ_STEP == 0 ? &fuzzed : &kGood[0], FUZZ_STEP == 1 ? &fuzzed : &kGood[1],
                                            FUZZ_STEP == 2 ? &fuzzed : &kGood[2]};
    for (int step = 0; step < 3; ++step) {
        if (rc != SONTRA52_OK || next == SONTRA52_NO_MORE_RESOURCES) break;
        const std::vector<uint8_t>& block = *blocks[step];
        // The plain call only for an id list that holds its end word: the
        // other blocks are read as far as their own header says.
        if (plain && step == FUZZ_STEP && FUZZ_STEP == 0) {
            std::vector<uint8_t> ended = block;
            ended.resize(ended.size() & ~size_t{1});
            ended.insert(ended.end(), {0xFF, 0xFF});
            rc = HalftoneSetResource(ht, ended.data(), &next);
        } else {
            rc = HalftoneSetResourceSized(ht, block.data(), static_cast<uint32_t>(block.size()), &next);
        }
    }

    // Runs anywhere in the line, at any bit offset, on any rows; called also
    // when the sequence failed, which must be refused without harm.
    std::vector<uint8_t> source(kLineWidth * 6, 0);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 + run[i % 8]);
    const size_t stride = kLineWidth / 8 + 2;
    std::vector<uint8_t> planes(6 * stride, 0);
    for (uint32_t call = 0; call < 4 && ht != nullptr; ++call) {
        const uint32_t start = run[2 * call] % (kLineWidth + 2);
        const uint32_t count = run[2 * call + 1] % (kLineWidth + 2);
        const int32_t bitOffset = run[2 * call] >> 5;
        Halftone(ht, source.data(), planes.data(), static_cast<int32_t>(stride), bitOffset, count, start, 0,
                 call / 2 + run[7] % 3, 0, 0);
        Touch(planes.data(), planes.size());
    }
    if (ht != nullptr) HalftoneDelete(ht);
    return 0;
}

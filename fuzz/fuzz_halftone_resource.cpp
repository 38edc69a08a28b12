// One halftone resource fuzzed (the id list, the grid or the matrix, chosen
// at build time by FUZZ_STEP), the others well-formed; an accepted sequence is
// run over one line.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_blocks.h"

using namespace sontra52::fuzzing;

#ifndef FUZZ_STEP
#error "FUZZ_STEP selects the fuzzed resource: 0 id list, 1 grid, 2 matrix"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const PrintMode kModes[] = {Mode(3, 0), Mode(1, 0, 1440, 720), Mode(0, 4), Mode(3, 4),
                                       Mode(1, 4, 720, 360)};
    const PrintMode mode = kModes[data[0] % 5];
    const ColorSettings settings = NeutralSettings();
    CmInstance* cm = MatchedInstance(settings, mode, mode.inkSet == 0 ? 1 : (mode.halftoneMethod == 0 ? 4 : 6));
    if (cm == nullptr) return 0;

    HalftoneInstance* ht = nullptr;
    int32_t next = 0;
    int32_t rc = HalftoneNew(&mode, CmGetLut(cm), 0, &next, &ht);
    const std::vector<uint8_t> fuzzed(data + 1, data + size);
    const std::vector<uint8_t> blocks[] = {FUZZ_STEP == 0 ? fuzzed : IdList(), FUZZ_STEP == 1 ? fuzzed : Grid32(),
                                           FUZZ_STEP == 2 ? fuzzed : Matrix(32, 16)};
    for (const auto& block : blocks) {
        if (rc != SONTRA52_OK || next == SONTRA52_NO_MORE_RESOURCES) break;
        rc = HalftoneSetResourceSized(ht, block.data(), static_cast<uint32_t>(block.size()), &next);
    }
    if (rc == SONTRA52_OK && next == SONTRA52_NO_MORE_RESOURCES) {
        std::vector<uint8_t> source(kLineWidth * 3, 128);
        std::vector<uint8_t> planes(6 * (kLineWidth / 8), 0);
        for (uint32_t row = 0; row < 3; ++row) {
            Halftone(ht, source.data(), planes.data(), kLineWidth / 8, 0, kLineWidth, 0, 0, row, 0, 0);
        }
        Touch(planes.data(), planes.size());
    }
    if (ht != nullptr) HalftoneDelete(ht);
    CmDelete(cm);
    return 0;
}

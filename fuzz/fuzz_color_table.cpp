// The colour table: fuzzed block after a matching index, then the halftone
// setup resamples whatever was accepted.
#include <cstddef>
#include <cstdint>

#include "fuzz_blocks.h"

using namespace sontra52::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The six-plane modes resample onto 32,768 nodes, a thousand times the
    // cost of the others, so they get two mode bytes of 256.
    static const PrintMode kCheap[] = {Mode(3, 0), Mode(1, 0), Mode(0, 4), Mode(1, 0, 1440, 720)};
    static const PrintMode kResampled[] = {Mode(3, 4), Mode(1, 4, 1440, 720)};
    const PrintMode mode = data[0] < 2 ? kResampled[data[0]] : kCheap[data[0] % 4];
    const ColorSettings settings = NeutralSettings();
    CmInstance* cm = nullptr;
    int32_t next = 0;
    if (CmNew(&settings, &mode, 0, &next, &cm) != SONTRA52_OK) return 0;
    const std::string index = MatchingIndex(mode);
    if (CmSetResource(cm, index.c_str(), &next) == SONTRA52_OK &&
        CmSetResourceSized(cm, data + 1, static_cast<uint32_t>(size - 1), &next) == SONTRA52_OK) {
        const CmLut* lut = CmGetLut(cm);
        Touch(lut, sizeof(CmLut));
        Touch(lut->table, static_cast<size_t>(lut->points0) * lut->points1 * lut->points2 * lut->channels);

        HalftoneInstance* ht = nullptr;
        int32_t rc = HalftoneNew(&mode, lut, 0, &next, &ht);
        const std::vector<uint8_t> blocks[] = {IdList(), Grid32(), Matrix(16, 16)};
        for (const auto& block : blocks) {
            if (rc != SONTRA52_OK || next == SONTRA52_NO_MORE_RESOURCES) break;
            rc = HalftoneSetResourceSized(ht, block.data(), static_cast<uint32_t>(block.size()), &next);
        }
        if (ht != nullptr) HalftoneDelete(ht);
    }
    CmDelete(cm);
    return 0;
}

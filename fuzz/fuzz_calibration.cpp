// The calibration blocks: header (in the resource table), row map, current
// levels, calibration index and curve set, all fuzzed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_blocks.h"
#include "resource_builders.h"

using namespace sontra52::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // One channel goes with ink set 0 and six with ink set 4, so the table made by SmallTable fits
    // the mode.
    const int channels = input.ConsumeBool() ? 1 : 6;
    const PrintMode mode = Mode(3, channels == 1 ? 0 : 4);
    std::vector<uint8_t> header = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 32));
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < 4; ++i) {
        // The drawn length is an upper limit: once the input runs out, the remaining blocks are
        // shorter or empty.
        blocks.push_back(input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 6000)));
    }

    // The header is read without a length; give it the room its levels need.
    header.resize(32, 0);
    sontra52::testing::ResourceTableBuilder resources;
    // The address is taken after the resize, which may move the buffer.
    resources.Add(SONTRA52_RES_CALIBRATION, header.data());
    ColorSettings settings = NeutralSettings();
    settings.resources = resources.Table();

    CmInstance* cm = nullptr;
    int32_t next = 0;
    if (CmNew(&settings, &mode, 0, &next, &cm) != SONTRA52_OK) return 0;
    const std::string index = MatchingIndex(mode);
    const std::vector<uint8_t> table = SmallTable(channels);
    int32_t rc = CmSetResource(cm, index.data(), &next);
    if (rc == SONTRA52_OK) rc = CmSetResource(cm, table.data(), &next);
    // Blocks are handed over in the order drawn until one is refused or no more are requested. A
    // failed index or table leaves rc set, so none is sent.
    for (const auto& block : blocks) {
        if (rc != SONTRA52_OK || next == SONTRA52_NO_MORE_RESOURCES) break;
        rc = CmSetResourceSized(cm, block.data(), static_cast<uint32_t>(block.size()), &next);
    }
    // The table is read after a refusal as well. The cast on the first factor makes the whole
    // product size_t, and a zero dimension reads nothing.
    const CmLut* lut = CmGetLut(cm);
    Touch(lut->table, static_cast<size_t>(lut->points0) * lut->points1 * lut->points2 * lut->channels);
    CmDelete(cm);
    return 0;
}

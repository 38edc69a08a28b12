/*
 * Supplies the fuzz targets with print modes, an index text, tables and halftone blocks, and with
 * a colour-matched instance built from them. The mode ties the pieces together: MatchingIndex
 * derives its record from it, and MatchedInstance feeds that index and then a small colour table
 * to the library, in that order.
 */
#include "fuzz_blocks.h"

#include "halftone_blocks.h"
#include "resource_builders.h"

namespace sontra52::fuzzing {

PrintMode Mode(int32_t halftoneMethod, int32_t inkSet, int32_t xResolution, int32_t yResolution) {
    PrintMode mode{};
    mode.halftoneMethod = halftoneMethod;
    // Ink set 0 is paired with source format 0 and any other ink set with 1; MatchingIndex relies
    // on this to tell a colour source.
    mode.sourceFormat = inkSet == 0 ? 0 : 1;
    mode.inkSet = inkSet;
    mode.xResolution = xResolution;
    mode.yResolution = yResolution;
    mode.lineWidth = kLineWidth;
    return mode;
}

ColorSettings NeutralSettings() { return ColorSettings{}; }

std::string MatchingIndex(const PrintMode& mode) {
    // Method 0 is matched as 3; every setting here gives match mode 0 except
    // method 0 (colour mode 2 gives 4) for a colour source.
    const int32_t method = mode.halftoneMethod == 0 ? 3 : mode.halftoneMethod;
    // Mode(0, 4) gives M3 with C4, Mode(0, 0) gives M3 with C0, and Mode(1, 4) gives M1 with C0.
    const bool mode4 = mode.halftoneMethod == 0 && mode.sourceFormat != 0;
    testing::IndexRecord record{kTableId,         kIdListId,        "M" + std::to_string(method), "PLAIN",
                                mode.xResolution, mode.yResolution, mode4 ? "C4" : "C0",          0};
    return testing::BuildIndex({record});
}

std::vector<uint8_t> SmallTable(int channels, int16_t densityLow) {
    testing::ColorTableDesign design;
    design.channels = channels;
    design.densityLow = densityLow;
    design.axis = testing::EvenAxis(5);
    design.tableType = 1;
    return testing::BuildColorTable(design);
}

std::vector<uint8_t> IdList() { return testing::IdListBlock({3, 4, 4, 4}); }

std::vector<uint8_t> Grid32() { return testing::GridBlock(testing::EvenAxis(32)); }

std::vector<uint8_t> Matrix(int width, int height) { return testing::ScatteredMatrixBlock(width, height); }

CmInstance* MatchedInstance(const ColorSettings& settings, const PrintMode& mode, int channels, int16_t densityLow) {
    CmInstance* cm = nullptr;
    int32_t next = 0;
    if (CmNew(&settings, &mode, 0, &next, &cm) != SONTRA52_OK) return nullptr;
    const std::string index = MatchingIndex(mode);
    const std::vector<uint8_t> table = SmallTable(channels, densityLow);
    // The instance counts as finished only if nothing more is requested after the table. On
    // failure it is deleted here; on success the caller owns it.
    if (CmSetResource(cm, index.data(), &next) != SONTRA52_OK ||
        CmSetResource(cm, table.data(), &next) != SONTRA52_OK || next != SONTRA52_NO_MORE_RESOURCES) {
        CmDelete(cm);
        return nullptr;
    }
    return cm;
}

void Touch(const void* data, size_t size) {
    // The volatile reads keep the compiler from dropping the loop.
    const auto* bytes = static_cast<const volatile uint8_t*>(data);
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    static volatile uint8_t sink;
    sink = sum;
}

}  // namespace sontra52::fuzzing

// The profile index text: any bytes, read through the sized call, and once
// more through the plain call with a NUL behind them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_blocks.h"

using namespace sontra52::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ColorSettings settings = NeutralSettings();
    for (const PrintMode& mode : {Mode(3, 0), Mode(1, 4, 1440, 720)}) {
        CmInstance* cm = nullptr;
        int32_t next = 0;
        if (CmNew(&settings, &mode, 0, &next, &cm) != SONTRA52_OK) return 0;
        CmSetResourceSized(cm, data, static_cast<uint32_t>(size), &next);
        CmDelete(cm);
        std::vector<uint8_t> text(data, data + size);
        text.push_back(0);
        if (CmNew(&settings, &mode, 0, &next, &cm) != SONTRA52_OK) return 0;
        CmSetResource(cm, text.data(), &next);
        CmDelete(cm);
    }
    return 0;
}

// The toolkit's reader of the profile index text against the library's own:
// for every text, what the toolkit reads must be what the library matches.
// For each record the toolkit finds, the library is asked with exactly that
// record's conditions and must answer with the table id of the last record
// the toolkit finds for them; a text the toolkit refuses must match nothing
// in the library either.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cm/cm_instance.h"
#include "cm/profile_index.h"
#include "common/profile_index_text.h"

namespace {

struct Conditions {
    int32_t method, medium, mode, variant, x, y;
};

int32_t LibraryChoice(const std::vector<uint8_t>& text, const Conditions& c) {
    CmInstance instance{};
    instance.printMode.halftoneMethod = c.method;
    instance.printMode.xResolution = c.x;
    instance.printMode.yResolution = c.y;
    instance.settings.mediaType = c.medium;
    instance.settings.profileVariant = c.variant;
    instance.matchMode = static_cast<int16_t>(c.mode);
    return sontra52::SelectProfile(&instance, {text.data(), static_cast<uint32_t>(text.size())});
}

int32_t ToolkitChoice(const sontra52::tools::ProfileIndex& index, const Conditions& c) {
    int32_t table = 0;
    for (const sontra52::tools::ProfileRecord& r : index.records) {
        if (r.methodPosition == c.method && r.mediumPosition == c.medium && r.modePosition == c.mode &&
            r.variant == c.variant && r.xResolution == c.x && r.yResolution == c.y) {
            table = r.tableId;
        }
    }
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Conditions probe{};
    probe.method = input.ConsumeIntegralInRange<int32_t>(0, 4);
    probe.medium = input.ConsumeIntegralInRange<int32_t>(0, 4);
    probe.mode = input.ConsumeIntegralInRange<int32_t>(0, 4);
    probe.variant = input.ConsumeIntegralInRange<int32_t>(-1, 2);
    probe.x = input.ConsumeBool() ? 720 : 1440;
    probe.y = 720;
    const std::vector<uint8_t> text = input.ConsumeRemainingBytes<uint8_t>();

    sontra52::tools::ProfileIndex index;
    std::string error;
    if (!sontra52::tools::ParseProfileIndexText(text.data(), text.size(), &index, &error)) {
        if (error.empty()) __builtin_trap();
        // A text the toolkit refuses, the library reads as no match.
        if (LibraryChoice(text, probe) != 0) __builtin_trap();
        for (const Conditions& c : {Conditions{3, 0, 0, 0, 720, 720}, Conditions{1, 1, 0, 1, 1440, 720}}) {
            if (LibraryChoice(text, c) != 0) __builtin_trap();
        }
        return 0;
    }
    std::vector<Conditions> probes = {probe};
    for (const sontra52::tools::ProfileRecord& r : index.records) {
        probes.push_back({r.methodPosition, r.mediumPosition, r.modePosition, r.variant, r.xResolution, r.yResolution});
    }
    for (const Conditions& c : probes) {
        if (LibraryChoice(text, c) != ToolkitChoice(index, c)) __builtin_trap();
    }
    return 0;
}

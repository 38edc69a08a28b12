/*
 * Turns a pack path and a mode name into loaded data, with a load error ending as failure and an
 * unmatched name as wrong usage.
 */
#include "colour/mode_lookup.h"

#include "common/args.h"

namespace sontra52::tools {

int LoadPackAndMode(const std::string& packPath, const std::string& name, PackModes* packModes,
                    const PrintModeChoice** mode) {
    std::string error;
    if (!LoadPackModes(packPath, packModes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    *mode = nullptr;
    // *mode stays null here although the result is kExitOk.
    if (name.empty()) return kExitOk;
    ModeFilter filter;
    filter.name = name;
    *mode = ChooseMode(packModes->modes, filter, &error);
    if (*mode == nullptr) {
        ReportError(error);
        return kExitUsage;
    }
    return kExitOk;
}

}  // namespace sontra52::tools

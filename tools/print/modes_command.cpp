// sontra52 modes: the print modes a pack offers.
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "common/args.h"
#include "print/pack_option.h"
#include "print/print_modes.h"

namespace sontra52::tools {

int RunModes(int argc, char** argv) {
    std::string packPath;
    std::string error;
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        std::string value;
        if (IsHelp(argv[cursor.index])) {
            std::fputs(
                "usage: sontra52 modes [--pack PACK]\n\n"
                "Lists the print modes of the pack (default: @default, the built-in pack): the names\n"
                "that 'sontra52 print --mode' takes, with method, inks, resolution, medium,\n"
                "dot-size class and the profile record's ids.\n",
                stdout);
            return kExitOk;
        }
        if (TakeOption(&cursor, "--pack", &value, &error)) {
            packPath = value;
        } else {
            error = std::string("unknown argument '") + argv[cursor.index] + "' (see sontra52 modes --help)";
        }
        if (!error.empty()) {
            ReportError(error);
            return kExitUsage;
        }
    }
    PackModes packModes;
    if (!LoadPackModes(packPath, &packModes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    const std::vector<PrintModeChoice>& modes = packModes.modes;
    int nameWidth = 4;
    for (const PrintModeChoice& m : modes) nameWidth = std::max(nameWidth, static_cast<int>(m.name.size()));
    std::printf("%-*s %-9s %4s %-10s %-12s %-12s %5s %6s %9s\n", nameWidth, "MODE", "METHOD", "INKS", "RESOLUTION",
                "MEDIUM", "COLOUR", "DOTS", "TABLE", "HALFTONE");
    for (const PrintModeChoice& m : modes) {
        const bool knownClass = m.dotClass == 250 || m.dotClass == 350 || m.dotClass == 500;
        const std::string dots = knownClass ? std::to_string(m.dotClass) : "?";
        std::printf("%-*s %-9s %4d %-10s %-12s %-12s %5s %6d %9d\n", nameWidth, m.name.c_str(), MethodName(m.method),
                    m.inks, (std::to_string(m.mode.xResolution) + "x" + std::to_string(m.mode.yResolution)).c_str(),
                    m.record.mediumName.c_str(), m.record.modeName.c_str(), dots.c_str(), m.record.tableId,
                    m.record.halftoneId);
    }
    return kExitOk;
}

}  // namespace sontra52::tools

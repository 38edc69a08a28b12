// sontra52 modes: the print modes a pack offers.
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "common/args.h"
#include "common/json.h"
#include "print/pack_option.h"
#include "print/print_modes.h"

namespace sontra52::tools {

namespace {

// One mode with the record fields a host sets to reach it.
std::string ModeJson(const PrintModeChoice& m) {
    // The top-level fields describe the mode for a reader, while the two nested objects repeat
    // what is needed to select it. That is why the resolution appears twice. AddRaw takes the
    // nested objects as finished JSON text; Add would be the call for plain values.
    const PrintMode& p = m.mode;
    const ColorSettings& c = m.settings;
    return JsonObject()
        .Add("name", m.name)
        .Add("method", MethodName(m.method))
        .Add("inks", m.inks)
        .Add("xResolution", p.xResolution)
        .Add("yResolution", p.yResolution)
        .Add("medium", m.record.mediumName)
        .Add("colour", m.record.modeName)
        .Add("dotClass", m.dotClass)
        .Add("tableId", m.record.tableId)
        .Add("halftoneId", m.record.halftoneId)
        .AddRaw("printMode", JsonObject()
                                 .Add("halftoneMethod", p.halftoneMethod)
                                 .Add("densityOption", p.densityOption)
                                 .Add("sourceFormat", p.sourceFormat)
                                 .Add("inkSet", p.inkSet)
                                 .Add("xResolution", p.xResolution)
                                 .Add("yResolution", p.yResolution)
                                 .Add("inputStep", p.inputStep)
                                 .Text())
        .AddRaw("colorSettings", JsonObject()
                                     .Add("profileVariant", c.profileVariant)
                                     .Add("mediaType", c.mediaType)
                                     .Add("colorAdjust", c.colorAdjust)
                                     .Add("colorMode", c.colorMode)
                                     .Add("grayOption", c.grayOption)
                                     .Text())
        .Text();
}

}  // namespace

int RunModes(int argc, char** argv) {
    std::string packPath;
    std::string error;
    bool json = false;
    // Arguments are handled from left to right, so --help ends the run with success unless a bad
    // argument stands before it. The pack is not loaded until all arguments have been accepted.
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        std::string value;
        if (IsHelp(argv[cursor.index])) {
            std::fputs(
                "usage: sontra52 modes [--pack PACK] [--json]\n\n"
                "Lists the print modes of the pack (default: @default, the built-in pack): the names\n"
                "that 'sontra52 print --mode' takes, with method, inks, resolution, medium,\n"
                "dot-size class and the profile record's ids. --json writes them as a JSON\n"
                "array with the PrintMode and ColorSettings fields that select each mode.\n",
                stdout);
            return kExitOk;
        }
        if (TakeOption(&cursor, "--pack", &value, &error)) {
            packPath = value;
        } else if (TakeFlag(&cursor, "--json")) {
            json = true;
        } else {
            error = std::string("unknown argument '") + argv[cursor.index] + "' (see sontra52 modes --help)";
        }
        // One check serves both an unknown argument and an option that TakeOption took but could
        // not complete.
        if (!error.empty()) {
            ReportError(error);
            return kExitUsage;
        }
    }
    // Must outlive the loop and table below, because modes is a reference into it.
    PackModes packModes;
    if (!LoadPackModes(packPath, &packModes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    const std::vector<PrintModeChoice>& modes = packModes.modes;
    // JSON goes out as a single array and returns before the table header, so standard output
    // holds nothing else. A pack with no modes still goes through JsonArray, with an empty list.
    if (json) {
        std::vector<std::string> elements;
        for (const PrintModeChoice& m : modes) elements.push_back(ModeJson(m));
        std::printf("%s\n", JsonArray(elements).c_str());
        return kExitOk;
    }
    // Starts at 4, the length of the heading "MODE", so the column fits its heading even if every
    // name is shorter. The width is an int because printf's * takes one.
    int nameWidth = 4;
    for (const PrintModeChoice& m : modes) nameWidth = std::max(nameWidth, static_cast<int>(m.name.size()));
    // The widths here must match those of the row format below, or headings and values drift
    // apart. They are minimums: a medium name longer than 12 characters is printed whole and
    // pushes the rest of its row to the right.
    std::printf("%-*s %-9s %4s %-10s %-12s %-12s %5s %6s %9s\n", nameWidth, "MODE", "METHOD", "INKS", "RESOLUTION",
                "MEDIUM", "COLOUR", "DOTS", "TABLE", "HALFTONE");
    for (const PrintModeChoice& m : modes) {
        // A dot class outside these three is shown as "?" in the table. ModeJson writes the number
        // as it is, so the two outputs differ for such a mode.
        const bool knownClass = m.dotClass == 250 || m.dotClass == 350 || m.dotClass == 500;
        const std::string dots = knownClass ? std::to_string(m.dotClass) : "?";
        // The joined resolution, such as "1440x720", is a temporary string. It lives until the end
        // of the full printf call, so its c_str pointer is valid there but could not be kept.
        std::printf("%-*s %-9s %4d %-10s %-12s %-12s %5s %6d %9d\n", nameWidth, m.name.c_str(), MethodName(m.method),
                    m.inks, (std::to_string(m.mode.xResolution) + "x" + std::to_string(m.mode.yResolution)).c_str(),
                    m.record.mediumName.c_str(), m.record.modeName.c_str(), dots.c_str(), m.record.tableId,
                    m.record.halftoneId);
    }
    return kExitOk;
}

}  // namespace sontra52::tools

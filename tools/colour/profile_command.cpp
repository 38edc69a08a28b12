// sontra52 profile: characterise a print mode through the library.
#include <cstdio>

#include "colour/ink_response.h"
#include "commands.h"
#include "common/args.h"
#include "print/pack_option.h"

namespace sontra52::tools {
namespace {

std::vector<int> ProbeLevels() {
    std::vector<int> levels;
    for (int v = 0; v < 255; v += 15) levels.push_back(v);
    for (int v = 246; v < 255; v += 2) levels.push_back(v);
    levels.push_back(255);
    return levels;
}

void PrintResponse(const InkResponse& response) {
    std::printf("byte");
    for (size_t c = 0; c < response.area.size(); ++c) std::printf("  ch%zu area", c);
    std::printf("\n");
    for (size_t i = 0; i < response.levels.size(); ++i) {
        std::printf("%4d", response.levels[i]);
        for (const std::vector<double>& channel : response.area) std::printf("  %8.4f", channel[i]);
        std::printf("   (byte / 255 = %.4f)\n", response.levels[i] / 255.0);
    }
}

}  // namespace

int RunProfile(int argc, char** argv) {
    std::string packPath;
    std::string modeName;
    std::string error;
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        std::string value;
        const char* arg = argv[cursor.index];
        if (IsHelp(arg)) {
            std::fputs(
                "usage: sontra52 profile MODE [--pack PACK]\n\n"
                "Characterises a print mode through the library: prints patches of single\n"
                "table bytes per ink and lists the area they cover on the virtual printer.\n",
                stdout);
            return kExitOk;
        }
        if (TakeOption(&cursor, "--pack", &value, &error)) {
            packPath = value;
        } else if (error.empty() && arg[0] != '-' && modeName.empty()) {
            modeName = arg;
        } else if (error.empty()) {
            error = std::string("unknown argument '") + arg + "' (see sontra52 profile --help)";
        }
        if (!error.empty()) {
            ReportError(error);
            return kExitUsage;
        }
    }
    if (modeName.empty()) {
        ReportError("profile needs a MODE (see sontra52 profile --help)");
        return kExitUsage;
    }
    PackModes packModes;
    if (!LoadPackModes(packPath, &packModes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    ModeFilter filter;
    filter.name = modeName;
    const PrintModeChoice* mode = ChooseMode(packModes.modes, filter, &error);
    if (mode == nullptr) {
        ReportError(error);
        return kExitUsage;
    }
    InkResponse response;
    if (!MeasureInkResponse(*packModes.pack, *mode, ProbeLevels(), &response, &error)) {
        ReportError(mode->name + ": " + error);
        return kExitFailure;
    }
    PrintResponse(response);
    return kExitOk;
}

}  // namespace sontra52::tools

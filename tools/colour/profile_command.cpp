// sontra52 profile: characterise a print mode through the library.
#include <cstdio>

#include "colour/ink_response.h"
#include "colour/mode_lookup.h"
#include "colour/mode_profile.h"
#include "commands.h"
#include "common/args.h"
#include "pack/file_io.h"

namespace sontra52::tools {
namespace {

// At 9 steps the grid holds 9 x 9 x 9 = 729 patches; the largest accepted value, 17, gives 4913,
// so the work grows with the cube.
constexpr int32_t kDefaultSteps = 9;

// Bytes at which each ink is probed: 0, 15, .. 240 from the loop, then 255 by itself because the
// loop stops short of it. That makes 18 levels in rising order, with both ends of the byte range
// included.
std::vector<int> ProbeLevels() {
    std::vector<int> levels;
    for (int v = 0; v < 255; v += 15) levels.push_back(v);
    levels.push_back(255);
    return levels;
}

// Copies the text into a byte vector, the form WriteFileAtomically takes. On failure the caller
// reports *error.
bool WriteText(const std::string& path, const std::string& text, std::string* error) {
    return WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

// Prints one row per probed level and one column per channel. area is indexed by channel first and
// level second, so every channel must hold at least as many entries as levels. The last column is
// the share a strictly proportional ink would cover, for comparison: byte 120 gives 120 / 255 =
// 0.4706.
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

// Settles all argument questions before the pack is loaded, so a usage error never leaves output
// behind. The ink response is printed first; then a single grid measurement feeds whichever files
// were asked for, in the order target, measurements, profile. A failure stops the run at once, and
// files already written by then stay on disk.
int RunProfile(int argc, char** argv) {
    std::string packPath;
    std::string modeName;
    std::string profilePath;
    std::string targetPath;
    std::string measurementPath;
    std::string stepsText;
    bool inkResponse = false;
    std::string error;
    // Parsing starts at index 0, so argv must already begin at the first argument after the
    // command name.
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        std::string value;
        const char* arg = argv[cursor.index];
        if (IsHelp(arg)) {
            std::fputs(
                "usage: sontra52 profile MODE [-o OUT.icc] [--ti1 OUT.ti1] [--ti3 OUT.ti3]\n"
                "                        [--steps N] [--ink-response] [--pack PACK]\n\n"
                "Characterises a print mode through the library: an RGB grid of N x N x N\n"
                "inputs (default 9) is printed and read off the proof in CIELAB (D65, relative\n"
                "to the paper). -o writes an ICC v2.4 RGB output profile of the mode (AToB0 the\n"
                "measurements, BToA0 their inverse), for soft-proofing elsewhere; --ti1 and\n"
                "--ti3 write the target and the measurements as CGATS files. --ink-response\n"
                "lists the area each ink covers per table byte, printed alone.\n",
                stdout);
            return kExitOk;
        }
        // When TakeOption returns false but has set error, the error.empty() tests further down
        // keep that message: the argument is then neither taken as the mode nor reported as
        // unknown.
        if (TakeOption(&cursor, "--pack", &value, &error)) {
            packPath = value;
        } else if (TakeOption(&cursor, "-o", &value, &error)) {
            profilePath = value;
        } else if (TakeOption(&cursor, "--ti1", &value, &error)) {
            targetPath = value;
        } else if (TakeOption(&cursor, "--ti3", &value, &error)) {
            measurementPath = value;
        } else if (TakeOption(&cursor, "--steps", &value, &error)) {
            stepsText = value;
        } else if (TakeFlag(&cursor, "--ink-response")) {
            inkResponse = true;
        } else if (error.empty() && arg[0] != '-' && modeName.empty()) {
            // Only the first argument without a leading dash becomes the mode; a second one falls
            // through to the unknown argument message.
            modeName = arg;
        } else if (error.empty()) {
            error = std::string("unknown argument '") + arg + "' (see sontra52 profile --help)";
        }
        if (!error.empty()) {
            ReportError(error);
            return kExitUsage;
        }
    }
    int32_t steps = kDefaultSteps;
    // An empty stepsText keeps the default. Two steps is the least that gives each axis both of
    // its ends.
    if (!stepsText.empty() && !ParseInt(stepsText, 2, 17, &steps)) {
        ReportError("--steps takes a number from 2 to 17, not '" + stepsText + "'");
        return kExitUsage;
    }
    // A mode alone is refused, since at least one output has to be chosen.
    if (modeName.empty() || (profilePath.empty() && targetPath.empty() && measurementPath.empty() && !inkResponse)) {
        ReportError("profile needs a MODE and -o, --ti1, --ti3 or --ink-response (see sontra52 profile --help)");
        return kExitUsage;
    }
    PackModes packModes;
    const PrintModeChoice* mode = nullptr;
    // The status doubles as the exit code. mode is null until this succeeds and is dereferenced
    // freely afterwards.
    if (const int status = LoadPackAndMode(packPath, modeName, &packModes, &mode); status != kExitOk) return status;
    if (inkResponse) {
        InkResponse response;
        if (!MeasureInkResponse(*packModes.pack, *mode, ProbeLevels(), &response, &error)) {
            ReportError(mode->name + ": " + error);
            return kExitFailure;
        }
        PrintResponse(response);
    }
    // With --ink-response alone the work ends here, without printing the RGB grid.
    if (profilePath.empty() && targetPath.empty() && measurementPath.empty()) return kExitOk;
    ModeMeasurement measurement;
    // The step count matters only from here on; the ink response uses its own fixed levels. Even
    // --ti1 alone needs this measurement, because the target file is formatted from it.
    if (!MeasureMode(*packModes.pack, *mode, steps, &measurement, &error)) {
        ReportError(mode->name + ": " + error);
        return kExitFailure;
    }
    if (!targetPath.empty()) {
        if (!WriteText(targetPath, FormatTargetFile(measurement), &error)) {
            ReportError(error);
            return kExitFailure;
        }
        std::printf("wrote %s: %zu RGB patches\n", targetPath.c_str(), measurement.patches.size());
    }
    if (!measurementPath.empty()) {
        if (!WriteText(measurementPath, FormatMeasurementFile(measurement, mode->name), &error)) {
            ReportError(error);
            return kExitFailure;
        }
        std::printf("wrote %s: %zu measurements\n", measurementPath.c_str(), measurement.patches.size());
    }
    if (!profilePath.empty()) {
        std::vector<uint8_t> bytes;
        // The || stops at the first failure, so the file is written only from a completely built
        // profile, and error holds the message of whichever step failed.
        if (!BuildModeProfile(measurement, mode->name, &bytes, &error) ||
            !WriteFileAtomically(profilePath, bytes, &error)) {
            ReportError(error);
            return kExitFailure;
        }
        std::printf("wrote %s: ICC v2.4 RGB output profile of %s, %d-point grid, %zu bytes\n", profilePath.c_str(),
                    mode->name.c_str(), steps, bytes.size());
    }
    return kExitOk;
}

}  // namespace sontra52::tools

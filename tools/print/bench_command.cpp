// sontra52 bench: how long colour matching and halftone set-up take, and how
// fast Halftone runs, per engine set-up of the pack.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "commands.h"
#include "common/args.h"
#include "common/result_codes.h"
#include "common/session.h"
#include "print/pack_option.h"
#include "print/print_modes.h"
#include "print/test_chart.h"

namespace sontra52::tools {
namespace {

constexpr const char* kUsage =
    "usage: sontra52 bench [--pack PACK] [--width W] [--rows R] [--repeat N]\n"
    "\n"
    "Per engine set-up of the pack: the set-up time of colour matching (CmNew to\n"
    "CmGetLut) and of the halftone instance (HalftoneNew to the last resource),\n"
    "best of N runs, and Halftone's throughput on a W x R page of the test chart\n"
    "(default 2880 x 512, N = 5).\n";

constexpr double kMinimumTiming = 0.25;  // seconds of Halftone calls per mode

struct BenchResult {
    double colourSeconds = 0;
    double halftoneSeconds = 0;
    double pixelsPerSecond = 0;
};

bool BenchMode(const Pack& pack, const PrintModeChoice& choice, int32_t width, int32_t rows, int32_t repeat,
               BenchResult* result, std::string* error) {
    SessionOptions options;
    options.settings = choice.settings;
    options.mode = choice.mode;
    options.mode.lineWidth = width;
    Session session;
    result->colourSeconds = result->halftoneSeconds = 1e30;
    for (int32_t run = 0; run < repeat; ++run) {
        if (!OpenSession(pack, options, &session, error)) return false;
        result->colourSeconds = std::min(result->colourSeconds, session.colourSetupSeconds);
        result->halftoneSeconds = std::min(result->halftoneSeconds, session.halftoneSetupSeconds);
        if (run + 1 < repeat) CloseSession(&session);
    }
    // The page is made before timing so that only Halftone is measured.
    const bool gray = choice.mode.sourceFormat == 0;
    const size_t sourceRow = static_cast<size_t>(width) * (gray ? 1 : 3);
    std::vector<uint8_t> page(sourceRow * rows);
    for (int32_t y = 0; y < rows; ++y) ChartRow(width, rows, y, gray, page.data() + sourceRow * y);
    const int32_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> planes(static_cast<size_t>(rowBytes) * PlaneCount(session.mode));

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double elapsed = 0;
    uint64_t pixels = 0;
    uint32_t row = 0;
    while (elapsed < kMinimumTiming) {
        for (int32_t y = 0; y < rows; ++y, ++row) {
            const int32_t code = Halftone(session.halftone, page.data() + sourceRow * y, planes.data(), rowBytes, 0,
                                          static_cast<uint32_t>(width), 0, 0, row, 0, 0);
            if (code != SONTRA52_OK) {
                *error = "Halftone failed with " + DescribeResult(code);
                CloseSession(&session);
                return false;
            }
        }
        pixels += static_cast<uint64_t>(width) * rows;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    CloseSession(&session);
    result->pixelsPerSecond = static_cast<double>(pixels) / elapsed;
    return true;
}

}  // namespace

int RunBench(int argc, char** argv) {
    std::string packPath;
    int32_t width = 2880;
    int32_t rows = 512;
    int32_t repeat = 5;
    std::string error;
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        const char* arg = argv[cursor.index];
        std::string value;
        if (IsHelp(arg)) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (TakeOption(&cursor, "--pack", &value, &error)) {
            packPath = value;
        } else if (TakeOption(&cursor, "--width", &value, &error)) {
            if (error.empty() && !ParseInt(value, 1, 1 << 16, &width)) error = "bad value '" + value + "' for --width";
        } else if (TakeOption(&cursor, "--rows", &value, &error)) {
            if (error.empty() && !ParseInt(value, 1, 1 << 16, &rows)) error = "bad value '" + value + "' for --rows";
        } else if (TakeOption(&cursor, "--repeat", &value, &error)) {
            if (error.empty() && !ParseInt(value, 1, 1000, &repeat)) error = "bad value '" + value + "' for --repeat";
        } else {
            error = std::string("unknown argument '") + arg + "' (see sontra52 bench --help)";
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
    const Pack* pack = packModes.pack;
    const std::vector<PrintModeChoice>& modes = packModes.modes;
    std::printf("page %d x %d, set-up best of %d\n", width, rows, repeat);
    const std::vector<const PrintModeChoice*> picked = EngineModes(modes);
    int nameWidth = 4;
    for (const PrintModeChoice* m : picked) nameWidth = std::max(nameWidth, static_cast<int>(m->name.size()));
    std::printf("%-*s %14s %15s %14s\n", nameWidth, "MODE", "COLOUR SETUP", "HALFTONE SETUP", "HALFTONE");
    int status = kExitOk;
    for (const PrintModeChoice* m : picked) {
        BenchResult result;
        if (!BenchMode(*pack, *m, width, rows, repeat, &result, &error)) {
            ReportError(m->name + ": " + error);
            status = kExitFailure;
            continue;
        }
        std::printf("%-*s %11.2f ms %12.2f ms %9.1f Mpx/s\n", nameWidth, m->name.c_str(), result.colourSeconds * 1e3,
                    result.halftoneSeconds * 1e3, result.pixelsPerSecond / 1e6);
    }
    return status;
}

}  // namespace sontra52::tools

// sontra52 bench: how long colour matching and halftone set-up take, how fast
// Halftone runs per engine set-up of the pack beside the machine's memory
// floor, and a whole A4 page through the toolkit with its stage split.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "commands.h"
#include "common/args.h"
#include "common/json.h"
#include "common/result_codes.h"
#include "common/session.h"
#include "internal/sontra52_code_path.h"
#include "print/dot_count.h"
#include "print/pack_option.h"
#include "print/page_bench.h"
#include "print/print_modes.h"
#include "print/test_chart.h"

namespace sontra52::tools {
namespace {

constexpr const char* kUsage =
    "usage: sontra52 bench [--pack PACK] [--width W] [--rows R] [--repeat N]\n"
    "                      [--seconds S] [-j N] [--no-page] [--json]\n"
    "\n"
    "Per engine set-up of the pack: the set-up time of colour matching (CmNew to\n"
    "CmGetLut) and of the halftone instance (HalftoneNew to the last resource),\n"
    "best of N runs, and Halftone's throughput on a W x R page of the test chart\n"
    "and on a flat patch (default 2880 x 512, N = 5), beside the memory floor: a\n"
    "pass that reads the same source bytes and writes one table byte per pixel, as\n"
    "a ratio to the chart's figure. Each figure is the median of three rounds that\n"
    "take turns, S seconds (default 0.25) in all.\n"
    "Then a whole A4 page at 1440 x 720 (six-ink diffusion, six-ink dither, gray\n"
    "diffusion): a photo-like PNG decoded, scaled, halftoned and written as planes\n"
    "and proof on N threads (default 4), with the seconds of every stage summed\n"
    "over threads and the wall time projected for 4 cores. --json prints the same\n"
    "as one JSON object.\n";

// The "4 CORES" column, the projectedWallSeconds4Cores key and the usage text spell this number
// out, so they must change with it.
constexpr int32_t kProjectedCores = 4;
// Each round gets an equal share of the seconds, so more rounds do not lengthen the run but
// shorten each one. An odd count gives Median a true middle value.
constexpr int32_t kRounds = 3;  // timed rounds per figure

// Takes a copy because sorting reorders it. The list must not be empty, or the index falls outside
// it; for an even count this picks the upper of the two middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Set-up times are the lowest of the repeated runs, rates are medians of the rounds. They stay in
// seconds and pixels per second here; the printers scale them to ms and Mpx/s.
struct EngineResult {
    std::string mode;
    double colourSeconds = 0;
    double halftoneSeconds = 0;
    double pixelsPerSecond = 0;      // on the test chart
    double flatPixelsPerSecond = 0;  // on one flat patch
    double floorPixelsPerSecond = 0;
};

// The diffusion flag travels with the timings because ProjectedWall needs it when the result is
// printed.
struct PageResult {
    std::string mode;
    bool diffusion = false;
    PageBenchResult page;
};

using Clock = std::chrono::steady_clock;

// Runs pass over the whole page until seconds have gone by; pixels per second.
template <typename Pass>
double Throughput(double seconds, int32_t width, int32_t rows, Pass pass) {
    const auto start = Clock::now();
    double elapsed = 0;
    uint64_t pixels = 0;
    uint32_t row = 0;
    // The clock is read only after a whole page, so at least one pass runs and the last may
    // overshoot. Dividing by the true elapsed time keeps the rate right: with 0.08 s asked and
    // 0.05 s a page, two pages are divided by 0.10 s.
    while (elapsed < seconds) {
        // y starts again with each pass and picks the source row, while row keeps counting: with
        // 512 rows the second pass begins at y 0 and row 512.
        for (int32_t y = 0; y < rows; ++y, ++row) {
            // A failing pass ends the timing with -1, which is no rate; BenchEngine looks at its
            // result code before it uses the figures.
            if (!pass(y, row)) return -1;
        }
        // Widened before the multiplication, because the largest page allowed, 65536 x 65536, has
        // 2^32 pixels and would overflow 32 bits.
        pixels += static_cast<uint64_t>(width) * rows;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return static_cast<double>(pixels) / elapsed;
}

// The memory floor of an engine: every source byte read and one byte per
// pixel written through a table, the least a per-pixel table engine does.
double FloorThroughput(double seconds, const std::vector<uint8_t>& page, int32_t width, int32_t rows, bool gray) {
    uint8_t table[256];
    // As 7 is odd, the 256 entries are all different; entry 100, for example, is 703 modulo 256 =
    // 191.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i * 7 + 3);
    // One row, overwritten by each call, so the floor's writes stay within width bytes however
    // tall the page is.
    std::vector<uint8_t> out(static_cast<size_t>(width));
    const size_t sourceRow = static_cast<size_t>(width) * (gray ? 1 : 3);
    uint32_t sink = 0;
    const double rate = Throughput(seconds, width, rows, [&](int32_t y, uint32_t) {
        const uint8_t* in = page.data() + sourceRow * y;
        if (gray) {
            for (int32_t x = 0; x < width; ++x) out[x] = table[in[x]];
        } else {
            // Three lookups make one output byte; the sum may wrap, which does not matter because
            // the value is never interpreted.
            for (int32_t x = 0; x < width; ++x, in += 3)
                out[x] = static_cast<uint8_t>(table[in[0]] + table[in[1]] + table[in[2]]);
        }
        // Uses one output byte per row so that the loops above have a visible result. The modulo
        // keeps the index inside the row when the page has more rows than columns.
        sink += out[static_cast<size_t>(y) % out.size()];
        return true;
    });
    // The volatile store makes sink observable; without it an optimizer could drop the whole pass
    // and the floor would come out far too fast.
    volatile uint32_t keep = sink;
    (void)keep;
    return rate;
}

// Opens the session repeat times for the set-up figures, then times Halftone on the last one. It
// returns false with *error set if a session does not open or Halftone fails, and *result is then
// only partly filled.
bool BenchEngine(const Pack& pack, const PrintModeChoice& choice, int32_t width, int32_t rows, int32_t repeat,
                 double seconds, EngineResult* result, std::string* error) {
    const SessionOptions options = SessionOptionsFor(choice, width);
    Session session;
    result->mode = choice.name;
    // Starts above any real time so that the first run replaces it; this needs repeat to be at
    // least 1, which the option parser ensures.
    result->colourSeconds = result->halftoneSeconds = 1e30;
    for (int32_t run = 0; run < repeat; ++run) {
        if (!OpenSession(pack, options, &session, error)) return false;
        result->colourSeconds = std::min(result->colourSeconds, session.colourSetupSeconds);
        result->halftoneSeconds = std::min(result->halftoneSeconds, session.halftoneSetupSeconds);
        // The last session stays open for the throughput rounds and is closed after them.
        if (run + 1 < repeat) CloseSession(&session);
    }
    // The page is made before timing so that only Halftone is measured.
    const bool gray = choice.mode.sourceFormat == 0;
    // Gray has one byte per pixel and colour three, so a row of 2880 pixels takes 2880 or 8640
    // bytes.
    const size_t sourceRow = static_cast<size_t>(width) * (gray ? 1 : 3);
    std::vector<uint8_t> page(sourceRow * rows);
    for (int32_t y = 0; y < rows; ++y) ChartRow(width, rows, y, gray, page.data() + sourceRow * y);
    // One bit per dot, rounded up to whole bytes: 2880 dots need 360 bytes and 2881 need 361.
    const int32_t rowBytes = (width + 7) / 8;
    // Holds a single row of all planes. Each Halftone call gets the same buffer, so the output is
    // not kept.
    std::vector<uint8_t> planes(static_cast<size_t>(rowBytes) * PlaneCount(session.mode));

    // The lambda below captures this by reference, so the code of a failed call outlives
    // Throughput, which itself reports only -1.
    int32_t code = SONTRA52_OK;
    auto halftoneRate = [&](const std::vector<uint8_t>& source) {
        return Throughput(seconds / kRounds, width, rows, [&](int32_t y, uint32_t row) {
            // Gets the running row, not y, so the row number goes on rising when the page is
            // repeated instead of jumping back to 0.
            code = Halftone(session.halftone, source.data() + sourceRow * y, planes.data(), rowBytes, 0,
                            static_cast<uint32_t>(width), 0, 0, row, 0, 0);
            return code == SONTRA52_OK;
        });
    };
    // A mid-tone patch: every dot decision alike, the engines' best case.
    std::vector<uint8_t> flat(page.size());
    // Pixels start at multiples of 3, so each colour pixel is the same triple 110, 150, 190.
    for (size_t i = 0; i < flat.size(); ++i) flat[i] = gray ? 128 : static_cast<uint8_t>(110 + 40 * (i % 3));
    // The machine is shared: the engine and its floor take turns, and each
    // figure is the median of its rounds, so both see the same moments.
    std::vector<double> chart, patch, floor;
    // With the default 0.25 s, each turn of each figure gets about 0.083 s. A failure stops
    // further rounds.
    for (int32_t round = 0; round < kRounds && code == SONTRA52_OK; ++round) {
        chart.push_back(halftoneRate(page));
        // Skipped once the chart has failed, so that a second call cannot overwrite the code to be
        // reported.
        if (code == SONTRA52_OK) patch.push_back(halftoneRate(flat));
        floor.push_back(FloorThroughput(seconds / kRounds, page, width, rows, gray));
    }
    // Closed before the code is looked at, so the failure return below releases the session too.
    CloseSession(&session);
    if (code != SONTRA52_OK) {
        *error = "Halftone failed with " + DescribeResult(code);
        return false;
    }
    // Reached only when all rounds succeeded, so each list holds kRounds rates and no -1.
    result->pixelsPerSecond = Median(chart);
    result->flatPixelsPerSecond = Median(patch);
    result->floorPixelsPerSecond = Median(floor);
    return true;
}

// The engines' code path as the library itself chooses it, from the same
// detection and the same reading of SONTRA52_FORCE_SCALAR and
// SONTRA52_CODE_PATH_LIMIT.
struct BenchCodePath {
    sontra52::CodePath supported = sontra52::CodePath::kReference;  // the best this CPU and system allow
    bool forced = false;                                            // SONTRA52_FORCE_SCALAR asks for the reference
    sontra52::CodePath limit = sontra52::CodePath::kAvx512;         // SONTRA52_CODE_PATH_LIMIT
    sontra52::CodePath chosen = sontra52::CodePath::kReference;     // what a new instance runs
};

// The chosen path is asked of the library rather than worked out here from the other three values,
// so the report follows any change in how the library chooses.
BenchCodePath LibraryCodePath() {
    BenchCodePath path;
    path.supported = sontra52::SupportedCodePath();
    path.forced = sontra52::ReferenceForced();
    path.limit = sontra52::CodePathLimit();
    path.chosen = sontra52::ChooseCodePath();
    return path;
}

void PrintJson(const BenchCodePath& path, int32_t width, int32_t rows, const std::vector<EngineResult>& engines,
               const std::vector<PageResult>& pages) {
    std::printf(
        "{\n  \"supportedPath\": %s,\n  \"forceScalar\": %s,\n  \"pathLimit\": %s,\n  \"libraryPath\": %s,\n"
        "  \"dotCount\": %s,\n",
        JsonQuote(sontra52::CodePathName(path.supported)).c_str(), path.forced ? "true" : "false",
        JsonQuote(sontra52::CodePathName(path.limit)).c_str(), JsonQuote(sontra52::CodePathName(path.chosen)).c_str(),
        DotCountUsesPopcnt() ? "\"popcnt\"" : "\"portable\"");
    std::printf("  \"enginePage\": {\"width\": %d, \"rows\": %d},\n  \"engines\": [", width, rows);
    // The comma goes before each entry but the first, so the array stays valid JSON with one entry
    // or none. Engines that failed are not in the list.
    for (size_t i = 0; i < engines.size(); ++i) {
        const EngineResult& e = engines[i];
        // ofFloor is a plain ratio, 0.25 where the table prints 25.0%.
        std::printf(
            "%s\n    {\"mode\": %s, \"colourSetupMs\": %.4f, \"halftoneSetupMs\": %.4f, \"mpxPerSecond\": %.2f, "
            "\"flatMpxPerSecond\": %.2f, \"floorMpxPerSecond\": %.2f, \"ofFloor\": %.4f}",
            i == 0 ? "" : ",", JsonQuote(e.mode).c_str(), e.colourSeconds * 1e3, e.halftoneSeconds * 1e3,
            e.pixelsPerSecond / 1e6, e.flatPixelsPerSecond / 1e6, e.floorPixelsPerSecond / 1e6,
            e.pixelsPerSecond / e.floorPixelsPerSecond);
    }
    std::printf("\n  ],\n  \"pages\": [");
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageBenchResult& p = pages[i].page;
        const PageStages& s = p.stages;
        std::printf(
            "%s\n    {\"mode\": %s, \"width\": %d, \"height\": %d, \"threads\": %d, \"wallSeconds\": %.3f, "
            "\"decodeSeconds\": %.3f, \"setupSeconds\": %.3f, \"scaleSeconds\": %.3f, "
            "\"halftoneSeconds\": %.3f, \"planesSeconds\": %.3f, \"proofSeconds\": %.3f, "
            "\"projectedWallSeconds4Cores\": %.3f}",
            i == 0 ? "" : ",", JsonQuote(pages[i].mode).c_str(), p.pageWidth, p.pageHeight, p.threads, p.wall, p.decode,
            p.setup, s.scale, s.halftone, s.planes, s.proof, ProjectedWall(p, pages[i].diffusion, kProjectedCores));
    }
    std::printf("\n  ]\n}\n");
}

void PrintTables(const BenchCodePath& path, int32_t width, int32_t rows, int32_t repeat,
                 const std::vector<EngineResult>& engines, const std::vector<PageResult>& pages) {
    // The limit is mentioned only when it lies below the highest path. This relies on the CodePath
    // values being ordered from slowest to fastest set.
    const std::string limit = path.limit < sontra52::CodePath::kAvx512
                                  ? std::string("; SONTRA52_CODE_PATH_LIMIT ") + sontra52::CodePathName(path.limit)
                                  : std::string();
    std::printf("library path: %s (this CPU allows %s; SONTRA52_FORCE_SCALAR %s%s); dot count: %s\n",
                sontra52::CodePathName(path.chosen), sontra52::CodePathName(path.supported),
                path.forced ? "forces the reference" : "not set", limit.c_str(),
                DotCountUsesPopcnt() ? "popcnt" : "portable");
    std::printf("engine set-ups without a fast path run the reference\n");
    std::printf("engine page %d x %d, set-up best of %d\n", width, rows, repeat);
    // Starts at the length of the heading "MODE", so the column fits it even with shorter names.
    int nameWidth = 4;
    for (const EngineResult& e : engines) nameWidth = std::max(nameWidth, static_cast<int>(e.mode.size()));
    std::printf("%-*s %14s %15s %14s %14s %14s %9s\n", nameWidth, "MODE", "COLOUR SETUP", "HALFTONE SETUP", "CHART",
                "FLAT PATCH", "MEMORY FLOOR", "OF FLOOR");
    for (const EngineResult& e : engines) {
        // Number and unit together must fill the width of the heading: %11.2f plus " ms" makes the
        // 14 of COLOUR SETUP, %8.1f plus " Mpx/s" the 14 of CHART. Change both formats together.
        std::printf("%-*s %11.2f ms %12.2f ms %8.1f Mpx/s %8.1f Mpx/s %8.0f Mpx/s %8.1f%%\n", nameWidth, e.mode.c_str(),
                    e.colourSeconds * 1e3, e.halftoneSeconds * 1e3, e.pixelsPerSecond / 1e6,
                    e.flatPixelsPerSecond / 1e6, e.floorPixelsPerSecond / 1e6,
                    100 * e.pixelsPerSecond / e.floorPixelsPerSecond);
    }
    // Empty with --no-page, or when no page was completed; the heading is then left out as well.
    if (pages.empty()) return;
    std::printf("\nA4 page, file to planes and proof; stage seconds summed over threads\n");
    nameWidth = 4;
    for (const PageResult& p : pages) nameWidth = std::max(nameWidth, static_cast<int>(p.mode.size()));
    std::printf("%-*s %13s %3s %7s %7s %7s %7s %8s %7s %7s %9s\n", nameWidth, "MODE", "DOTS", "J", "WALL", "DECODE",
                "SETUP", "SCALE", "HALFTONE", "PLANES", "PROOF", "4 CORES");
    for (const PageResult& r : pages) {
        const PageBenchResult& p = r.page;
        const PageStages& s = p.stages;
        const std::string dots = std::to_string(p.pageWidth) + "x" + std::to_string(p.pageHeight);
        std::printf("%-*s %13s %3d %6.2fs %6.2fs %6.2fs %6.2fs %7.2fs %6.2fs %6.2fs %8.2fs\n", nameWidth,
                    r.mode.c_str(), dots.c_str(), p.threads, p.wall, p.decode, p.setup, s.scale, s.halftone, s.planes,
                    s.proof, ProjectedWall(p, r.diffusion, kProjectedCores));
    }
}

bool BenchPages(const Pack& pack, const std::vector<PrintModeChoice>& modes, int32_t threads,
                std::vector<PageResult>* pages, std::string* error) {
    std::error_code ec;
    // The process id in the name keeps benches that run at the same time out of each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path(ec) / ("sontra52-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = "cannot make a scratch directory " + dir.string() + ": " + ec.message();
        return false;
    }
    const std::string photo = (dir / "photo.png").string();
    bool ok = WriteBenchPhoto(photo, kBenchPhotoWidth, kBenchPhotoHeight, error);
    for (const PrintModeChoice* m : BenchPageModes(modes)) {
        // The first failure ends the loop by break rather than return, so the scratch directory is
        // still removed. Pages finished before it stay in *pages and are printed.
        if (!ok) break;
        PageResult result;
        result.mode = m->name;
        result.diffusion = m->method == HalftoneKind::Diffusion;
        ok = BenchPage(pack, *m, photo, 0, 0, dir.string(), threads, &result.page, error);
        if (ok) {
            pages->push_back(result);
        } else {
            *error = m->name + ": " + *error;
        }
    }
    // The outcome of the removal is ignored: files left behind do not turn a finished bench into a
    // failure.
    std::filesystem::remove_all(dir, ec);
    return ok;
}

}  // namespace

// Parses all arguments before it loads the pack, then times the engines, then the pages, and
// prints at the end. Returns kExitUsage for a bad argument and kExitFailure if the pack, an engine
// or a page failed.
int RunBench(int argc, char** argv) {
    std::string packPath;
    int32_t width = 2880;
    int32_t rows = 512;
    int32_t repeat = 5;
    int32_t threads = 4;
    double seconds = 0.25;
    bool page = true;
    bool json = false;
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
            // error is tested first so that a message already set by TakeOption is not replaced by
            // this one.
            if (error.empty() && !ParseInt(value, 1, 1 << 16, &width)) error = "bad value '" + value + "' for --width";
        } else if (TakeOption(&cursor, "--rows", &value, &error)) {
            if (error.empty() && !ParseInt(value, 1, 1 << 16, &rows)) error = "bad value '" + value + "' for --rows";
        } else if (TakeOption(&cursor, "--repeat", &value, &error)) {
            if (error.empty() && !ParseInt(value, 1, 1000, &repeat)) error = "bad value '" + value + "' for --repeat";
        } else if (TakeOption(&cursor, "--seconds", &value, &error)) {
            char* end = nullptr;
            seconds = std::strtod(value.c_str(), &end);
            // Refuses a value without a number, one with trailing text such as 0.25x, and one out
            // of range. The negated form also catches NaN, for which both comparisons are false.
            if (error.empty() && (end == value.c_str() || *end != '\0' || !(seconds > 0 && seconds <= 60)))
                error = "bad value '" + value + "' for --seconds";
        } else if (TakeOption(&cursor, "-j", &value, &error) || TakeOption(&cursor, "--jobs", &value, &error)) {
            if (error.empty() && !ParseInt(value, 1, 256, &threads)) error = "bad value '" + value + "' for -j";
        } else if (TakeFlag(&cursor, "--no-page")) {
            page = false;
        } else if (TakeFlag(&cursor, "--json")) {
            json = true;
        } else {
            error = std::string("unknown argument '") + arg + "' (see sontra52 bench --help)";
        }
        // Checked after each argument, so the first bad one is reported and the rest are not read.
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
    // Refers into packModes, as the PrintModeChoice pointers of the loop may too, so packModes
    // must live until the benches are done.
    const std::vector<PrintModeChoice>& modes = packModes.modes;
    int status = kExitOk;
    std::vector<EngineResult> engines;
    for (const PrintModeChoice* m : EngineModes(modes)) {
        EngineResult result;
        // An engine that fails is reported and left out, and the others still run; only the exit
        // status remembers it.
        if (!BenchEngine(*pack, *m, width, rows, repeat, seconds, &result, &error)) {
            ReportError(m->name + ": " + error);
            status = kExitFailure;
            continue;
        }
        engines.push_back(result);
    }
    std::vector<PageResult> pages;
    if (page && !BenchPages(*pack, modes, threads, &pages, &error)) {
        ReportError(error);
        status = kExitFailure;
    }
    const BenchCodePath path = LibraryCodePath();
    // Printed even after a failure, with the results that were obtained, so a caller must look at
    // the exit status and not only at the output.
    if (json) {
        PrintJson(path, width, rows, engines, pages);
    } else {
        PrintTables(path, width, rows, repeat, engines, pages);
    }
    return status;
}

}  // namespace sontra52::tools

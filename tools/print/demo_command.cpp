// sontra52 demo: the built-in test chart printed in every engine set-up the
// pack offers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "commands.h"
#include "common/args.h"
#include "common/output_file.h"
#include "common/parallel.h"
#include "common/progress.h"
#include "common/session.h"
#include "print/pack_option.h"
#include "print/print_modes.h"
#include "print/print_page.h"
#include "print/test_chart.h"

namespace sontra52::tools {
namespace {

constexpr const char* kUsage =
    "usage: sontra52 demo OUTDIR [--pack PACK] [-j N] [--quiet]\n"
    "\n"
    "Prints the built-in test chart (gray and colour ramps, saturated patches,\n"
    "skin tones, a synthetic scene; 6 x 4 inches) in one mode per engine set-up\n"
    "of the pack: OUTDIR/<mode>/chart-<ink>.png and OUTDIR/<mode>/chart-proof.png.\n"
    "-j N uses N threads: N charts at a time, and the rest within each chart.\n";

// One slot per picked mode. The job that prints the mode fills its own slot, and RunDemo reads the
// slots after RunParallel returns, so the jobs need no lock between them.
struct DemoResult {
    bool ok = false;
    std::string error;
    PageOutput output;
};

// Prints one chart through its own session, which is closed on every path once it has opened. On
// failure result->error holds the message that RunDemo later groups by its last part, so the mode
// name goes in front, where Cause cuts it off.
bool PrintChart(const Pack& pack, const PrintModeChoice& choice, const std::string& outDir, int32_t threads,
                Progress* progress, DemoResult* result) {
    // The two resolutions may differ, so each side is scaled by its own: 6 x 4 inches at 1440 x
    // 720 gives 8640 x 2880 dots. RunDemo rounds the height the same way for its progress total,
    // and the two must stay in step.
    const int32_t width = static_cast<int32_t>(std::lround(kChartWidthInches * choice.mode.xResolution));
    const int32_t height = static_cast<int32_t>(std::lround(kChartHeightInches * choice.mode.yResolution));
    const SessionOptions options = SessionOptionsFor(choice, width);
    Session session;
    std::string why;
    if (!OpenSession(pack, options, &session, &why)) {
        result->error = choice.name + ": " + why;
        return false;
    }
    const std::string directory = (std::filesystem::path(outDir) / choice.name).string();
    // Collects the directories made here, so that a failed print can take them away again without
    // touching ones that were there before.
    std::vector<std::string> created;
    if (!EnsureDirectory(directory, &result->error, &created)) {
        CloseSession(&session);
        return false;
    }
    // Source format 0 takes one byte per pixel, the others three. ChartRow gets the same flag, so
    // its output fits rowBytes.
    const bool gray = choice.mode.sourceFormat == 0;
    const size_t rowBytes = static_cast<size_t>(width) * (gray ? 1 : 3);
    ProgressPart part;
    StartProgressPart(&part, progress, static_cast<uint64_t>(height), static_cast<uint64_t>(height));
    PageOptions pageOptions;
    pageOptions.threads = threads;
    // Lets PrintPage open further sessions with the same pack and options. The lambda captures by
    // reference, which holds because pageOptions is used within this call.
    pageOptions.openInstance = [&](Session* band, std::string* bandError) {
        return OpenSession(pack, options, band, bandError);
    };
    const bool printed = PrintPage(
        &session, height,
        [&](int32_t first, int32_t count, uint8_t* out) {
            // Each row is computed from its own index, so blocks can be asked for in any order.
            // With first = 100 and count = 3, rows 100 to 102 land at offsets 0, rowBytes and 2 *
            // rowBytes.
            for (int32_t i = 0; i < count; ++i) ChartRow(width, height, first + i, gray, out + rowBytes * i);
        },
        (std::filesystem::path(directory) / "chart").string(), pageOptions, &part, &result->output, &why);
    CloseSession(&session);
    if (!printed) {
        result->error = choice.name + ": " + why;
        RemoveEmptyDirectories(created);
    }
    return printed;
}

// The cause of a message: what follows its last ": ".
std::string Cause(const std::string& message) {
    // Splitting at the last separator drops every prefix: "mode: file: disk full" gives "disk
    // full". The 2 skips the colon and the space, and a message without a separator is its own
    // cause.
    const size_t at = message.rfind(": ");
    return at == std::string::npos ? message : message.substr(at + 2);
}

}  // namespace

int RunDemo(int argc, char** argv) {
    std::string outDir;
    std::string packPath;
    int32_t jobs = 1;
    bool quiet = false;
    std::string error;
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        const char* arg = argv[cursor.index];
        std::string value;
        if (IsHelp(arg)) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (TakeOption(&cursor, "--pack", &value, &error)) {
            packPath = value;
        } else if (TakeOption(&cursor, "-j", &value, &error) || TakeOption(&cursor, "--jobs", &value, &error)) {
            // TakeOption can report a taken option and set error as well. Testing error first
            // keeps that message from being replaced by one about a bad value.
            if (error.empty() && !ParseInt(value, 1, 256, &jobs)) error = "bad value '" + value + "' for -j";
        } else if (TakeFlag(&cursor, "--quiet") || TakeFlag(&cursor, "-q")) {
            quiet = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            error = std::string("unknown option '") + arg + "' (see sontra52 demo --help)";
        } else if (outDir.empty()) {
            outDir = arg;
        } else {
            error = std::string("demo takes one output directory, not also '") + arg + "'";
        }
        if (!error.empty()) {
            ReportError(error);
            return kExitUsage;
        }
    }
    if (outDir.empty()) {
        ReportError("demo needs an output directory (see sontra52 demo --help)");
        return kExitUsage;
    }
    PackModes packModes;
    if (!LoadPackModes(packPath, &packModes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    // Made once here, so a directory that cannot be made is one message.
    std::vector<std::string> createdTop;
    if (!EnsureDirectory(outDir, &error, &createdTop)) {
        ReportError(error);
        return kExitFailure;
    }
    const Pack* pack = packModes.pack;
    const std::vector<PrintModeChoice>& modes = packModes.modes;
    const std::vector<const PrintModeChoice*> picked = EngineModes(modes);
    Progress progress;
    uint64_t rows = 0;
    for (const PrintModeChoice* m : picked)
        rows += static_cast<uint64_t>(std::lround(kChartHeightInches * m->mode.yResolution));
    StartProgress(&progress, "demo", rows, quiet);
    // Sized before the jobs start, so that no slot moves while a job holds a pointer to it.
    std::vector<DemoResult> results(picked.size());
    // The thread budget is split twice: JobsAtOnce sets how many charts run together, and
    // ThreadsOfJob what each of them may use inside PrintPage.
    RunParallel(JobsAtOnce(jobs, picked.size()), picked.size(), [&](size_t job, int) {
        results[job].ok =
            PrintChart(*pack, *picked[job], outDir, ThreadsOfJob(jobs, picked.size(), job), &progress, &results[job]);
    });
    FinishProgress(&progress);
    int status = kExitOk;
    int nameWidth = 0;
    for (const PrintModeChoice* m : picked) nameWidth = std::max(nameWidth, static_cast<int>(m->name.size()));
    // One message per cause: a full disk fails every chart the same way.
    std::set<std::string> causes;
    for (size_t i = 0; i < picked.size(); ++i) {
        if (!results[i].ok) {
            // insert reports whether the cause is new, so two charts failing with "a: disk full"
            // and "b: disk full" give one message. The status is set for both.
            if (causes.insert(Cause(results[i].error)).second) ReportError(results[i].error);
            status = kExitFailure;
            continue;
        }
        std::printf("%-*s", nameWidth, picked[i]->name.c_str());
        // Coverage and ink names are matched by index, so InkNames must list the inks in plane
        // order and have a name for each coverage value.
        const std::vector<std::string>& inks = InkNames(picked[i]->inks);
        for (size_t k = 0; k < results[i].output.coverage.size(); ++k) {
            std::printf(" %s %.1f%%", inks[k].c_str(), results[i].output.coverage[k]);
        }
        std::printf("\n");
    }
    // Done after all jobs have ended, and limited to directories this run made. Charts that did
    // print keep theirs from being empty.
    if (status != kExitOk) RemoveEmptyDirectories(createdTop);
    return status;
}

}  // namespace sontra52::tools

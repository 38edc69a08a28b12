// sontra52 decode: an ink-plane stream back into pictures, so a print made by
// the CUPS filter can be looked at.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "commands.h"
#include "common/args.h"
#include "common/output_file.h"
#include "cups/plane_stream.h"
#include "print/plane_images.h"
#include "print/print_modes.h"

namespace sontra52::tools {
namespace {

constexpr const char* kUsage =
    "usage: sontra52 decode STREAM -o OUTDIR\n"
    "\n"
    "Reads an ink-plane stream (what rastertosontra52 writes; - for standard\n"
    "input) and writes, per page N, OUTDIR/NAME-N-<ink>.png (1 bit, black = dot)\n"
    "and OUTDIR/NAME-N-proof.png, NAME being the stream's file name without its\n"
    "extension (\"stream\" for standard input). Prints each page's mode, size and\n"
    "ink coverage. A truncated or damaged stream is refused where the damage is;\n"
    "the pages before it are kept.\n"
    "\n"
    "options:\n"
    "  -o, --output OUTDIR      where the files go (created when missing)\n";

struct DecodeOptions {
    std::string input;
    std::string outDir;
};

// Returns kExitOk to go on, -1 when help was printed, and otherwise the exit code for a problem
// that has already been reported. RunDecode turns the -1 into success.
int ParseOptions(int argc, char** argv, DecodeOptions* options) {
    std::string error;
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        const char* arg = argv[cursor.index];
        std::string value;
        if (IsHelp(arg)) {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (TakeOption(&cursor, "-o", &value, &error) || TakeOption(&cursor, "--output", &value, &error)) {
            if (!error.empty() || value.empty()) {
                ReportError(error.empty() ? "bad value for -o" : error);
                return kExitUsage;
            }
            // A repeated -o replaces the earlier directory, while a second stream name is refused
            // further down.
            options->outDir = value;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            // A lone "-" does not come here: it has no second character, so it falls through and
            // is kept as the input name, which RunDecode reads as standard input.
            ReportError(std::string("unknown option '") + arg + "' (see sontra52 decode --help)");
            return kExitUsage;
        } else if (!options->input.empty()) {
            ReportError("decode takes one stream (see sontra52 decode --help)");
            return kExitUsage;
        } else {
            options->input = arg;
        }
    }
    if (options->input.empty() || options->outDir.empty()) {
        ReportError("decode needs a stream and an output directory: sontra52 decode STREAM -o OUTDIR");
        return kExitUsage;
    }
    return kExitOk;
}

// The coverage, inks and planeFiles lists run in parallel: index k means the same plane in all
// three, so page.inks must be at least as long as output.coverage.
void ReportPage(const std::string& input, uint32_t number, const PlanePage& page, const PageOutput& output) {
    std::printf("%s page %u: %s, %u x %u dots at %s dpi, at %u, %u on paper of %u x %u dots\n", input.c_str(), number,
                page.modeName.empty() ? "(no mode name)" : page.modeName.c_str(), page.width, page.height,
                ResolutionName(static_cast<int32_t>(page.xResolution), static_cast<int32_t>(page.yResolution)).c_str(),
                page.left, page.top, page.paperWidth, page.paperHeight);
    for (size_t k = 0; k < output.coverage.size(); ++k) {
        std::printf("  %-14s %6.2f%%  %s\n", InkName(page.inks[k]), output.coverage[k], output.planeFiles[k].c_str());
    }
    std::printf("  %-14s          %s\n", "proof", output.proofFile.c_str());
}

// One page from the reader into its pictures.
bool DecodePage(PlaneStreamReader* reader, const std::string& base, PageOutput* output, std::string* error) {
    const PlanePage& page = reader->page;
    // These values are matched by position, so they must stay in the field order of
    // PlaneImageFormat.
    const PlaneImageFormat format{static_cast<int32_t>(page.inks.size()),
                                  static_cast<int32_t>(page.width),
                                  static_cast<int32_t>(page.height),
                                  static_cast<int32_t>(page.xResolution),
                                  static_cast<int32_t>(page.yResolution),
                                  page.densityLow,
                                  page.densityHigh};
    PlaneImages images;
    if (!OpenPlaneImages(format, base, &images, error)) return false;
    // One buffer serves the whole page and holds a row of every plane. With 4 inks and 600 bytes
    // per plane row it is 2400 bytes, and the stride given to the writer below is the 600 of a
    // single plane.
    std::vector<uint8_t> row(static_cast<size_t>(PlaneRowBytes(page)) * page.inks.size());
    for (uint32_t y = 0; y < page.height; ++y) {
        // The read comes first, so a row that could not be read is not written. Either failure
        // abandons the page's images, and error keeps the reason from the call that failed.
        if (!ReadPlaneRow(reader, row.data(), error) ||
            !WritePlaneImagesRow(&images, row.data(), static_cast<int32_t>(PlaneRowBytes(page)), error)) {
            AbandonPlaneImages(&images);
            return false;
        }
    }
    if (!FinishPlaneImages(&images, output, error)) {
        AbandonPlaneImages(&images);
        return false;
    }
    return true;
}

}  // namespace

int RunDecode(int argc, char** argv) {
    DecodeOptions options;
    const int parsed = ParseOptions(argc, argv, &options);
    if (parsed != kExitOk) return parsed < 0 ? kExitOk : parsed;

    const bool fromStdin = options.input == "-";
    // The owner stays empty for standard input, so only a file opened here is closed, on whichever
    // return is taken.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, &std::fclose);
    std::FILE* file = stdin;
    if (!fromStdin) {
        owned.reset(std::fopen(options.input.c_str(), "rb"));
        if (!owned) {
            ReportError(options.input + ": " + std::strerror(errno));
            return kExitFailure;
        }
        file = owned.get();
    }
    const std::string name = fromStdin ? "standard input" : options.input;
    // An input of jobs/report.bin gives the stem "report", so the directory and the extension do
    // not get into the output names.
    const std::string stem = fromStdin ? "stream" : std::filesystem::path(options.input).stem().string();
    std::string error;
    PlaneStreamReader reader;
    // The stream is opened first: when that fails, the output directory is not created.
    if (!OpenPlaneStream(file, name, &reader, &error) || !EnsureDirectory(options.outDir, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    for (bool done = false;;) {
        if (!ReadPlanePage(&reader, &done, &error)) {
            ReportError(error);
            return kExitFailure;
        }
        // The end of the stream is tested before decoding, since no page is left in the reader to
        // decode then.
        if (done) break;
        // The page number keeps the files of different pages apart: stem "report" on page 2 gives
        // the base OUTDIR/report-2, from which the ink and proof files are named.
        const std::string base =
            (std::filesystem::path(options.outDir) / (stem + "-" + std::to_string(reader.pages))).string();
        PageOutput output;
        // The first page that fails ends the run. Pages finished earlier have already been written
        // and reported, and nothing here removes them.
        if (!DecodePage(&reader, base, &output, &error)) {
            ReportError(error);
            return kExitFailure;
        }
        ReportPage(name, reader.pages, reader.page, output);
    }
    // A readable stream without pages is a success, but it is mentioned so that the empty
    // directory is no surprise.
    if (reader.pages == 0) std::printf("%s: no pages\n", name.c_str());
    return kExitOk;
}

}  // namespace sontra52::tools

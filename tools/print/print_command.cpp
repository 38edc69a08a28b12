// sontra52 print: images through the library into ink planes and a proof.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "colour/profile_proof.h"
#include "commands.h"
#include "common/args.h"
#include "common/output_file.h"
#include "common/parallel.h"
#include "common/progress.h"
#include "common/session.h"
#include "image/image.h"
#include "image/input_profile.h"
#include "image/scale.h"
#include "pack/file_io.h"
#include "print/media_sizes.h"
#include "print/pack_option.h"
#include "print/page_layout.h"
#include "print/print_modes.h"
#include "print/print_page.h"

namespace sontra52::tools {
namespace {

// Ranges and defaults quoted in this text are kept elsewhere, in ParseOptions and in PageMargins
// (6.35 mm is the 0.25in below), so a change there needs one here.
constexpr const char* kUsage =
    "usage: sontra52 print INPUT... -o OUTDIR [options]\n"
    "\n"
    "Halftones each image (PNG, JPEG, TIFF, PNM), upright as its EXIF or TIFF\n"
    "orientation says, the way a printer driver does and writes\n"
    "OUTDIR/NAME-<ink>.png (1 bit, black = dot) per ink plane and\n"
    "OUTDIR/NAME-proof.png, the print as seen at about 150 dpi. Prints the ink\n"
    "coverage of every plane. An INPUT of - is read from standard input and\n"
    "named stdin.\n"
    "\n"
    "options:\n"
    "  -o, --output OUTDIR      where the files go (created when missing)\n"
    "  --pack PACK              resource pack (default: @default, the built-in pack)\n"
    "  --mode NAME              a print mode by name (see 'sontra52 modes')\n"
    "  --method M               dither, diffusion or two-level\n"
    "  --inks N                 1, 4 or 6\n"
    "  --resolution XxY         e.g. 1440x720, or 720 for 720x720\n"
    "  --media NAME             a medium of the pack's profile index\n"
    "  --brightness N, --contrast N, --saturation N   -50..50\n"
    "  --red N, --green N, --blue N                  colour offsets, -50..50\n"
    "  --gamma G                1.0..3.0 (or 100..300 in hundredths)\n"
    "  --calibrate              apply the pack's calibration\n"
    "  --margins M[,R,B,L]      unprintable border in mm, or with cm, in, pt\n"
    "                           (default 0.25in on every side)\n"
    "  --fit                    the whole image, as large as fits (default)\n"
    "  --fill                   the whole printable area, the overflow cropped\n"
    "  --scale PCT              PCT percent of the fitted size\n"
    "  --ppi N                  N image pixels per inch\n"
    "  --no-rotate              keep the image upright; by default it is turned\n"
    "                           a quarter when its shape and the paper's differ\n"
    "  --size WxH               page of W x H dots, the image stretched onto it\n"
    "  --page PAPER             the paper: a4, a3, a5, letter, legal, 4x6, 5x7,\n"
    "                           10x15cm, a PWG name (iso_a4_210x297mm) or WxH\n"
    "                           in mm, cm or in (100x150mm); any case, the image\n"
    "                           laid out inside margins\n"
    "                           (default: the image's own size, one pixel per\n"
    "                           row, widened for unequal resolutions)\n"
    "  --input-profile FILE     the ICC profile of the inputs, over the one they\n"
    "                           embed (inputs without either are sRGB)\n"
    "  --proof-profile FILE     proof through this CMYK output profile: the one\n"
    "                           the colour table was made for (make-table --icc)\n"
    "  -j N                     use N threads: N inputs at a time, or the stages\n"
    "                           of one page at once when there are fewer inputs\n"
    "  --quiet                  no progress bar\n";

// Input and proof profiles, named on the command line.
struct ColourOptions {
    // An empty path means that the option was not given.
    std::string inputProfilePath;
    std::string proofProfilePath;
    std::vector<uint8_t> inputProfile;  // bytes, read once before the first page
    std::vector<uint8_t> proofProfile;
    // PrintInput looks at its transform to decide whether proofs go through a profile.
    ProofProfile proof;  // opened from proofProfile
};

// Takes --input-profile and --proof-profile; false when the argument is
// neither, *status kExitUsage on a missing value.
bool TakeColourOption(ArgCursor* cursor, ColourOptions* colour, int* status) {
    std::string error;
    std::string* target = nullptr;
    std::string value;
    // TakeOption also returns true when the option is there but its value is missing, and reports
    // that through error, which is why error is checked after the match.
    if (TakeOption(cursor, "--input-profile", &value, &error)) {
        target = &colour->inputProfilePath;
    } else if (TakeOption(cursor, "--proof-profile", &value, &error)) {
        target = &colour->proofProfilePath;
    } else {
        return false;
    }
    if (!error.empty() || value.empty()) {
        ReportError(error.empty() ? std::string("an empty profile path") : error);
        *status = kExitUsage;
    }
    *target = value;
    // True even after a bad value, because the argument was recognised; ParseOptions stops on
    // *status instead.
    return true;
}

// Reads and checks both profiles before any page starts, so that a bad one ends the run with a
// single error and not with one per input.
bool ReadColourProfiles(ColourOptions* colour, std::string* error) {
    auto read = [&](const std::string& path, std::vector<uint8_t>* bytes) {
        if (path.empty()) return true;
        if (!ReadWholeFile(path, bytes, error)) return false;
        // An empty byte list stands for "no profile" in the rest of the code, so an empty file has
        // to be an error or the option would be silently ignored.
        if (bytes->empty()) *error = path + ": the file is empty";
        return !bytes->empty();
    };
    if (!read(colour->inputProfilePath, &colour->inputProfile) ||
        !read(colour->proofProfilePath, &colour->proofProfile)) {
        return false;
    }
    // The checks know only the bytes, so the path is put in front of their message here.
    if (!colour->inputProfile.empty() && !CheckInputProfile(colour->inputProfile, error)) {
        *error = colour->inputProfilePath + ": " + *error;
        return false;
    }
    if (!colour->proofProfile.empty() && !OpenProofProfile(colour->proofProfile, &colour->proof, error)) {
        *error = colour->proofProfilePath + ": " + *error;
        return false;
    }
    return true;
}

// Filled by ParseOptions and completed by ReadColourProfiles; after that the worker threads share
// it and only read it.
struct PrintOptions {
    std::vector<std::string> inputs;
    std::string outDir;
    std::string packPath;
    ModeFilter filter;
    ColorSettings enhancements{};
    // In hundredths. Stays 0 without --gamma, a value that the option itself cannot give.
    int32_t gamma = 0;
    bool calibrate = false;
    PageRequest page;
    int32_t jobs = 1;
    bool quiet = false;
    ColourOptions colour;
};

constexpr const char* kStandardInput = "-";
// Output files of the image read from standard input are named after this.
constexpr const char* kStandardInputName = "stdin";
constexpr double kMaxScalePercent = 1000;
constexpr double kMaxPpi = 100000;

// 1.0..3.0, or the library's own hundredths 100..300.
bool ParseGamma(const std::string& text, int32_t* gamma) {
    // The decimal point decides which form is meant: "2.2" and "220" both give 220, while "2" is
    // read as hundredths and refused.
    if (text.find('.') == std::string::npos) return ParseInt(text, 100, 300, gamma);
    char* end = nullptr;
    // The result is rounded, not cut off, as 1.15 x 100 comes out just below 115 in floating point
    // and would otherwise become 114.
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(value >= 1.0 && value <= 3.0)) return false;
    *gamma = static_cast<int32_t>(std::lround(value * 100));
    return true;
}

bool ParseResolution(const std::string& text, int32_t* x, int32_t* y) {
    // "1440x720" sets both values; a single number such as "720" is used for both directions.
    if (text.find('x') != std::string::npos) return ParseDimensions(text, 100000, x, y);
    if (!ParseInt(text, 1, 100000, x)) return false;
    *y = *x;
    return true;
}

// Returns kExitOk to go on, anything else to exit with it.
int ParseOptions(int argc, char** argv, PrintOptions* options) {
    std::string error;
    // Set by --size and --page alike, so a second one of either kind is refused, a repeated one
    // included.
    bool pageSet = false;
    // Kept as text because the conflict message names it. Repeating the same option counts as a
    // conflict too.
    std::string fitOption;    // the one of --fit, --fill, --scale, --ppi given
    // Holds the latest such option. It can be judged only after the loop, as --page may follow it
    // on the command line.
    std::string paperOption;  // an option that only a paper size gives sense to
    bool standardInputTaken = false;
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        const char* arg = argv[cursor.index];
        std::string value;
        // An error that is already set wins over the general "bad value" text, so a branch can put
        // its own wording in error before calling this.
        auto bad = [&](const char* option) {
            ReportError(error.empty() ? std::string("bad value '") + value + "' for " + option : error);
            return kExitUsage;
        };
        auto conflict = [&](const std::string& option) {
            ReportError(fitOption + " and " + option + " exclude each other");
            return kExitUsage;
        };
        // Shared by the six colour adjustments, which all take -50..50. It hands back a status and
        // does not leave ParseOptions itself; the check at the end of the loop does that.
        auto setting = [&](const char* option, int32_t* field) {
            return ParseInt(value, -50, 50, field) ? kExitOk : bad(option);
        };
        int status = kExitOk;
        if (IsHelp(arg)) {
            std::fputs(kUsage, stdout);
            // Differs from kExitOk so that RunPrint stops here, yet still exits with success.
            return -1;
        } else if (TakeOption(&cursor, "-o", &value, &error) || TakeOption(&cursor, "--output", &value, &error)) {
            if (!error.empty() || value.empty()) return bad("-o");
            options->outDir = value;
        } else if (TakeOption(&cursor, "--pack", &value, &error)) {
            if (!error.empty()) return bad("--pack");
            options->packPath = value;
        } else if (TakeOption(&cursor, "--mode", &value, &error)) {
            if (!error.empty()) return bad("--mode");
            options->filter.name = value;
        } else if (TakeOption(&cursor, "--method", &value, &error)) {
            HalftoneKind method;
            if (!error.empty() || !ParseMethodName(value, &method)) return bad("--method");
            options->filter.method = static_cast<int32_t>(method);
        } else if (TakeOption(&cursor, "--inks", &value, &error)) {
            int32_t inks = 0;
            // The range alone would let 2, 3 and 5 through.
            if (!error.empty() || !ParseInt(value, 1, 6, &inks) || (inks != 1 && inks != 4 && inks != 6)) {
                return bad("--inks");
            }
            options->filter.inks = inks;
        } else if (TakeOption(&cursor, "--resolution", &value, &error)) {
            if (!error.empty() || !ParseResolution(value, &options->filter.xResolution, &options->filter.yResolution)) {
                return bad("--resolution");
            }
        } else if (TakeOption(&cursor, "--media", &value, &error)) {
            if (!error.empty() || value.empty()) return bad("--media");
            options->filter.medium = value;
        } else if (TakeOption(&cursor, "--brightness", &value, &error)) {
            status = error.empty() ? setting("--brightness", &options->enhancements.brightness) : bad("--brightness");
        } else if (TakeOption(&cursor, "--contrast", &value, &error)) {
            status = error.empty() ? setting("--contrast", &options->enhancements.contrast) : bad("--contrast");
        } else if (TakeOption(&cursor, "--saturation", &value, &error)) {
            status = error.empty() ? setting("--saturation", &options->enhancements.saturation) : bad("--saturation");
        } else if (TakeOption(&cursor, "--red", &value, &error)) {
            status = error.empty() ? setting("--red", &options->enhancements.redOffset) : bad("--red");
        } else if (TakeOption(&cursor, "--green", &value, &error)) {
            status = error.empty() ? setting("--green", &options->enhancements.greenOffset) : bad("--green");
        } else if (TakeOption(&cursor, "--blue", &value, &error)) {
            status = error.empty() ? setting("--blue", &options->enhancements.blueOffset) : bad("--blue");
        } else if (TakeOption(&cursor, "--gamma", &value, &error)) {
            if (!error.empty() || !ParseGamma(value, &options->gamma)) return bad("--gamma");
        } else if (TakeFlag(&cursor, "--calibrate")) {
            options->calibrate = true;
        } else if (TakeOption(&cursor, "--size", &value, &error)) {
            // pageSet is tested before the value is parsed, so a refused second option does not
            // overwrite the page that was already chosen. Each side is limited to kMaxPageDots,
            // the same bound that LayoutPage applies.
            if (!error.empty() || pageSet ||
                !ParseDimensions(value, kMaxPageDots, &options->page.width, &options->page.height)) {
                if (pageSet) error = "--size and --page exclude each other";
                return bad("--size");
            }
            options->page.size = PageSize::Pixels;
            pageSet = true;
        } else if (TakeOption(&cursor, "--page", &value, &error)) {
            if (!error.empty() || pageSet || !ParsePaper(value, &options->page)) {
                // The exclusion takes the place of any other message; otherwise a missing value
                // keeps the text from TakeOption, and only an unknown paper gets the list of
                // names.
                if (pageSet) {
                    error = "--size and --page exclude each other";
                } else if (error.empty()) {
                    error = "bad value '" + value + "' for --page (" + MediaSizeNames() +
                            ", a PWG name, or WxH with mm, cm or in)";
                }
                return bad("--page");
            }
            pageSet = true;
        } else if (TakeOption(&cursor, "--margins", &value, &error)) {
            if (!error.empty() || !ParseMargins(value, &options->page.margins)) return bad("--margins");
            paperOption = "--margins";
        } else if (TakeFlag(&cursor, "--fit") || TakeFlag(&cursor, "--fill")) {
            // --fit is the default, but giving it explicitly still excludes the other three.
            if (!fitOption.empty()) return conflict(arg);
            options->page.fit = std::string(arg) == "--fit" ? PageFit::Fit : PageFit::Fill;
            fitOption = paperOption = arg;
        } else if (TakeOption(&cursor, "--scale", &value, &error)) {
            // The value is parsed straight into the options; if it is out of range the run ends,
            // so the field is never used. The range test is written so that only a percentage
            // above 0 passes, as LayoutOnPaper divides by the resulting scale.
            if (!error.empty() || !fitOption.empty() || !ParseDecimal(value, &options->page.scalePercent) ||
                !(options->page.scalePercent > 0 && options->page.scalePercent <= kMaxScalePercent)) {
                // A missing value is reported first, then a conflict with an earlier option, and a
                // bad number last.
                return fitOption.empty() || !error.empty() ? bad("--scale") : conflict("--scale");
            }
            options->page.fit = PageFit::Scale;
            fitOption = paperOption = "--scale";
        } else if (TakeOption(&cursor, "--ppi", &value, &error)) {
            // The lower bound of 1 also keeps the division by this density in LayoutOnPaper well
            // defined.
            if (!error.empty() || !fitOption.empty() || !ParseDecimal(value, &options->page.ppi) ||
                !(options->page.ppi >= 1 && options->page.ppi <= kMaxPpi)) {
                return fitOption.empty() || !error.empty() ? bad("--ppi") : conflict("--ppi");
            }
            options->page.fit = PageFit::Ppi;
            fitOption = paperOption = "--ppi";
        } else if (TakeFlag(&cursor, "--no-rotate")) {
            options->page.autoRotate = false;
            paperOption = "--no-rotate";
        } else if (TakeOption(&cursor, "-j", &value, &error) || TakeOption(&cursor, "--jobs", &value, &error)) {
            if (!error.empty() || !ParseInt(value, 1, 256, &options->jobs)) return bad("-j");
        } else if (TakeFlag(&cursor, "--quiet") || TakeFlag(&cursor, "-q")) {
            options->quiet = true;
        } else if (TakeColourOption(&cursor, &options->colour, &status)) {
        } else if (arg[0] == '-' && arg[1] != '\0') {
            ReportError(std::string("unknown option '") + arg + "' (see sontra52 print --help)");
            return kExitUsage;
        } else {
            // The first image uses up the stream, so a second "-" would have nothing to read.
            if (std::string(arg) == kStandardInput && standardInputTaken) {
                ReportError("standard input (-) can be read only once");
                return kExitUsage;
            }
            standardInputTaken = standardInputTaken || std::string(arg) == kStandardInput;
            options->inputs.push_back(arg);
        }
        // Catches the branches that set status without returning: the colour adjustments and the
        // profile paths.
        if (status != kExitOk) return status;
    }
    if (options->inputs.empty()) {
        ReportError("print needs at least one input image (see sontra52 print --help)");
        return kExitUsage;
    }
    if (options->outDir.empty()) {
        ReportError("print needs an output directory: -o OUTDIR");
        return kExitUsage;
    }
    // Without a paper size these options would have no effect, so they are refused, with the
    // latest one named.
    if (!paperOption.empty() && options->page.size != PageSize::Paper) {
        ReportError(paperOption + " needs a paper size (--page PAPER)");
        return kExitUsage;
    }
    return kExitOk;
}

// Starts from the settings of the chosen mode and replaces just the six adjustments, so whatever
// else the mode prescribes is kept. lineWidth is the page's width in dots, which is why a session
// fits one page width only.
SessionOptions MakeSessionOptions(const PrintModeChoice& choice, const PrintOptions& options, int32_t lineWidth) {
    SessionOptions session;
    session.settings = choice.settings;
    session.settings.brightness = options.enhancements.brightness;
    session.settings.contrast = options.enhancements.contrast;
    session.settings.saturation = options.enhancements.saturation;
    session.settings.redOffset = options.enhancements.redOffset;
    session.settings.greenOffset = options.enhancements.greenOffset;
    session.settings.blueOffset = options.enhancements.blueOffset;
    session.mode = choice.mode;
    session.mode.lineWidth = lineWidth;
    session.gamma = options.gamma;
    session.calibrate = options.calibrate;
    return session;
}

// One per input. Its worker fills it without a lock, and RunPrint reads it when all the workers
// are done.
struct InputResult {
    bool ok = false;
    std::string error;
    std::string warning;
    PagePlacement placement;
    bool turned = false;  // the image was turned to the paper
    PageOutput output;
};

// Shared by all the pages in progress. The pack, the mode and the options are only read;
// createdDirectories may be touched only while directoryLock is held. The pointers do not own
// anything, so RunPrint's locals have to outlive the workers.
struct PrintContext {
    const Pack* pack;
    const PrintModeChoice* mode;
    const PrintOptions* options;
    Progress progress;
    std::mutex directoryLock;
    std::vector<std::string> createdDirectories;  // removed again if they stay empty
};

// Every input has an equal part of the bar, set aside before any is read, so
// a page that starts later never moves the bar back.
constexpr uint64_t kProgressPerInput = 1 << 16;

// A fresh instance pair per page: an error-diffusion instance keeps the last
// row's error, and a new page that starts again at row 0 would inherit it.
bool PrintInput(PrintContext* context, const std::string& input, const std::string& outputBase, int32_t threads,
                InputResult* result) {
    Image image;
    const bool read = input == kStandardInput ? ReadImageStream(stdin, "standard input", &image, &result->error)
                                              : ReadImageFile(input, &image, &result->error);
    if (!read) return false;
    // Comes before the reduction to gray or RGB, so both start from sRGB values. An empty profile
    // means that none was given on the command line. A warning can be left in the result even when
    // the page goes on to print.
    if (!ConvertToSrgb(&image, context->options->colour.inputProfile, &result->warning, &result->error)) {
        result->error = input + ": " + context->options->colour.inputProfilePath + ": " + result->error;
        return false;
    }
    // Modes with a single ink are fed gray, all others RGB.
    image = context->mode->inks == 1 ? ToGray(image) : ToRgb(image);
    const PrintMode& mode = context->mode->mode;
    PageLayout layout;
    // Uses the resolution of the mode that was chosen, which --resolution only helps to select.
    if (!LayoutPage(context->options->page, image.width, image.height, mode.xResolution, mode.yResolution, &layout,
                    &result->error)) {
        result->error = input + ": " + result->error;
        return false;
    }
    // Must follow LayoutPage, which measured the image as it was before the turn and the crop, and
    // precede the row source, which draws on the arranged pixels.
    ArrangeImage(layout, &image);
    result->placement = layout.placement;
    result->turned = layout.rotate;
    PageRowSource rows;
    BuildPageRowSource(image, result->placement, &rows);
    Session session;
    std::string why;
    // Opened before the output directory is made, so an input that cannot be read or set up does
    // not create one.
    if (!OpenSession(*context->pack, MakeSessionOptions(*context->mode, *context->options, result->placement.pageWidth),
                     &session, &why)) {
        result->error = input + ": setting up " + context->mode->name + ": " + why;
        return false;
    }
    {
        // Several pages may reach this at once, all wanting the same directory and adding to the
        // same list.
        std::lock_guard<std::mutex> guard(context->directoryLock);
        if (!EnsureDirectory(context->options->outDir, &result->error, &context->createdDirectories)) {
            // From the successful OpenSession on, each way out has to close the session itself.
            CloseSession(&session);
            return false;
        }
    }
    ProgressPart progress;
    StartProgressPart(&progress, &context->progress, kProgressPerInput,
                      static_cast<uint64_t>(result->placement.pageHeight));
    // Kept in a local because openInstance below refers to it and is called while PrintPage runs.
    // Further instances thus get exactly the options of the first one.
    const SessionOptions sessionOptions =
        MakeSessionOptions(*context->mode, *context->options, result->placement.pageWidth);
    PageOptions pageOptions;
    pageOptions.threads = threads;
    pageOptions.openInstance = [&](Session* band, std::string* bandError) {
        return OpenSession(*context->pack, sessionOptions, band, bandError);
    };
    // Without a proof profile pageOptions.proof keeps its default.
    if (context->options->colour.proof.transform) {
        const PlaneImageFormat format = SessionImageFormat(session, result->placement.pageHeight);
        pageOptions.proof = ProofBandsThroughProfile(context->options->colour.proof, format.planes, format.width,
                                                     format.xResolution, format.yResolution);
    }
    // The callback fills out with count rows from row first on, so the page is scaled as it is
    // needed and not held in memory as a whole. Everything the callbacks capture by reference
    // lives until this call returns.
    const bool printed = PrintPage(
        &session, result->placement.pageHeight,
        [&](int32_t first, int32_t count, uint8_t* out) { ReadPageRows(rows, first, count, out); }, outputBase,
        pageOptions, &progress, &result->output, &why);
    // Closed whether or not the page was printed, before the result is looked at.
    CloseSession(&session);
    if (!printed) result->error = input + ": " + why;
    return printed;
}

void ReportInput(const std::string& input, const PrintModeChoice& mode, const InputResult& result) {
    const PagePlacement& p = result.placement;
    std::printf("%s: %s, %d x %d dots", input.c_str(), mode.name.c_str(), p.pageWidth, p.pageHeight);
    // The placement is worth a mention only when the image does not cover the whole page, as on
    // paper with margins.
    if (p.width != p.pageWidth || p.height != p.pageHeight) {
        std::printf(", the image %d x %d at %d, %d", p.width, p.height, p.left, p.top);
    }
    std::printf("%s\n", result.turned ? ", turned a quarter to the paper" : "");
    const std::vector<std::string>& inks = InkNames(mode.inks);
    // Coverage, file names and ink names are all in plane order, so one index serves the three.
    for (size_t k = 0; k < result.output.coverage.size(); ++k) {
        std::printf("  %-14s %6.2f%%  %s\n", inks[k].c_str(), result.output.coverage[k],
                    result.output.planeFiles[k].c_str());
    }
    // The ten blanks take the place of the percentage column, which keeps the file names aligned.
    std::printf("  %-14s          %s\n", "proof", result.output.proofFile.c_str());
}

}  // namespace

// Everything that can be refused cheaply is checked before the first page: options, pack,
// profiles, mode, inputs, and a trial session. After that the pages run in parallel, and their
// reports wait until all of them are done.
int RunPrint(int argc, char** argv) {
    PrintOptions options;
    const int parsed = ParseOptions(argc, argv, &options);
    // A negative result means that the help was printed, which is a success.
    if (parsed != kExitOk) return parsed < 0 ? kExitOk : parsed;

    std::string error;
    PackModes packModes;
    if (!LoadPackModes(options.packPath, &packModes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    if (!ReadColourProfiles(&options.colour, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    // The pack and the mode reach the workers as pointers, so packModes must stay in place and
    // unchanged until they finish.
    const Pack* pack = packModes.pack;
    const std::vector<PrintModeChoice>& modes = packModes.modes;
    const PrintModeChoice* mode = ChooseMode(modes, options.filter, &error);
    if (mode == nullptr) {
        ReportError(error);
        return kExitUsage;
    }
    // Every input must exist, and no two may write the same files.
    std::vector<std::string> bases;
    std::set<std::string> seen;
    for (const std::string& input : options.inputs) {
        struct stat info {};
        // info starts zeroed, so after a failed stat it does not look like a directory and errno
        // gives the reason. A directory passes stat but is no image, so it gets EISDIR.
        if (input != kStandardInput && (stat(input.c_str(), &info) != 0 || S_ISDIR(info.st_mode))) {
            ReportError("cannot read " + input + ": " + std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno));
            return kExitFailure;
        }
        // Folder and extension are dropped, so a/photo.png and b/photo.jpg both become "photo" and
        // are refused together. A file called stdin.png clashes with "-" in the same way.
        const std::string stem =
            input == kStandardInput ? kStandardInputName : std::filesystem::path(input).stem().string();
        if (!seen.insert(stem).second) {
            ReportError("two inputs are named '" + stem + "'; their outputs would overwrite each other");
            return kExitUsage;
        }
        // Has the same index as the input, which the workers rely on.
        bases.push_back((std::filesystem::path(options.outDir) / stem).string());
    }
    // One set-up before any page, so a pack or mode the library refuses is
    // reported once rather than per input.
    Session probe;
    // No page has been laid out yet, so a line of one dot serves for the trial.
    if (!OpenSession(*pack, MakeSessionOptions(*mode, options, 1), &probe, &error)) {
        ReportError("setting up " + mode->name + ": " + error);
        return kExitFailure;
    }
    CloseSession(&probe);

    // -j threads go to whole pages first; with fewer inputs than threads the
    // pages share them out.
    const size_t inputs = options.inputs.size();
    PrintContext context{pack, mode, &options, {}, {}, {}};
    // 65536 units per input, so three inputs make a bar of 196608, whatever the sizes of their
    // pages.
    StartProgress(&context.progress, "printing", kProgressPerInput * options.inputs.size(), options.quiet);
    // Sized before the threads start, so that each job writes its own element and the list never
    // moves.
    std::vector<InputResult> results(options.inputs.size());
    // A page that fails only marks its own result; the other inputs are still printed.
    RunParallel(JobsAtOnce(options.jobs, inputs), inputs, [&](size_t job, int) {
        results[job].ok = PrintInput(&context, options.inputs[job], bases[job], ThreadsOfJob(options.jobs, inputs, job),
                                     &results[job]);
    });
    FinishProgress(&context.progress);

    int status = kExitOk;
    // Reported in command-line order, whichever page finished first. Warnings go to standard error
    // and are shown for failed inputs as well.
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i].warning.empty()) {
            std::fprintf(stderr, "sontra52: warning: %s: %s\n", options.inputs[i].c_str(), results[i].warning.c_str());
        }
        if (results[i].ok) {
            ReportInput(options.inputs[i], *mode, results[i]);
        } else {
            ReportError(results[i].error);
            // One failed input makes the whole run fail, even if the others were written.
            status = kExitFailure;
        }
    }
    // Runs after the last page, as a directory made for a page that failed may since have been
    // filled by another. Only directories that this run created are in the list.
    RemoveEmptyDirectories(context.createdDirectories);
    return status;
}

}  // namespace sontra52::tools

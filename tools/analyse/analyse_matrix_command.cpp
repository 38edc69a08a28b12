// sontra52 analyse-matrix: texture figures of a dither matrix's threshold
// patterns, or of the library's own output on flat inputs.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analyse/flat_patch.h"
#include "analyse/texture_spectrum.h"
#include "commands.h"
#include "common/args.h"
#include "pack/file_io.h"
#include "pack/pack.h"
#include "pack/resource_blocks.h"
#include "print/pack_option.h"
#include "print/print_modes.h"

namespace sontra52::tools {
namespace {

// The text repeats by hand the shares in kLevels and the dot counts 64, 128 and 1 % from
// AnalyseMatrix, so a change there has to be made here too. RunAnalyseMatrix sends it to stdout
// when help is asked for and to stderr after a bad command line.
constexpr const char* kUsage =
    "usage: sontra52 analyse-matrix FILE|@default:ID [--aspect A] [--profile N/D]\n"
    "       sontra52 analyse-matrix --mode NAME [--pack PACK] [--input V]...\n"
    "\n"
    "Texture figures of a dither matrix (a matrix block file, or a block of the\n"
    "built-in pack), or of the first plane a print mode makes of flat inputs.\n"
    "\n"
    "A matrix is measured at the levels g = 1/16, 1/8, 1/4, 1/2 and 3/4 as its\n"
    "threshold pattern (a dot where rank < g x cells) tiled to 1024 x 1024 dots.\n"
    "The periodograms of its 256 x 256 tiles are averaged and divided by\n"
    "g (1 - g), so that white noise is 1 everywhere, and gathered in radial\n"
    "annuli one frequency sample (1/256 cycle per dot) wide.\n"
    "  low       mean power of the annuli wholly below the principal frequency\n"
    "            f_g = sqrt(min(g, 1 - g) / A): small for blue noise\n"
    "  peak      frequency of the strongest annulus, cycles per dot, beside f_g\n"
    "  aniso     anisotropy on tiles of one period: the mean over the annuli of\n"
    "            the power's variance within the annulus over its squared mean,\n"
    "            in dB; floor is what white noise of the same share gives, and\n"
    "            a pattern at its floor shows no direction\n"
    "Then the first 64, 128 and 1 % of the ranks: their low-frequency power, and\n"
    "the largest share one quarter of the matrix holds over its fair share (1\n"
    "when evenly spread).\n"
    "\n"
    "--profile N/D prints instead the radial spectrum of the level g = N/D, one\n"
    "line per annulus: frequency, mean power (on the 256-wide tiles) and its\n"
    "variance over squared mean (on one period).\n"
    "\n"
    "A, the aspect, is the number of horizontal dots per vertical dot spacing:\n"
    "frequencies are then taken on paper, with tiles of 256 x 256/A dots. For a\n"
    "block of the built-in pack it is 2 when an id list names the matrix for\n"
    "unequal resolutions; --aspect sets it for a file (default 1).\n"
    "\n"
    "With --mode, each input (by default the one whose dot share comes closest\n"
    "to each level above) is halftoned as a flat page of 1024 x 1024/A dots\n"
    "through the library and its first plane measured the same way; a page that\n"
    "repeats (a dither) has its anisotropy taken on one period, one that does\n"
    "not (diffusion) on the 256-wide tiles, with the floor of that.\n";

struct Level {
    int numerator;
    int denominator;
};
// Kept as integer fractions so that AnalyseMatrix can work out a dot count without floating point:
// 16384 cells at 3/4 give 16384 x 3 / 4 = 12288 dots.
constexpr Level kLevels[] = {{1, 16}, {1, 8}, {1, 4}, {1, 2}, {3, 4}};

// The column widths match those of PrintFigures and have to change with them. The aniso column is
// 9 wide because a figure there takes 7 places and the letters dB take 2 more.
void PrintHeader(const char* first) {
    std::printf("%-6s %8s %8s %7s %7s %9s %7s %7s\n", first, "g", "low", "peak", "f_g", "aniso", "floor", "excess");
}

void PrintFigures(const std::string& label, const TextureFigures& f) {
    // An empty or full pattern has g (1 - g) = 0, the divisor of the whole spectrum, so the
    // remaining figures would mean nothing and only the level is printed.
    if (f.level <= 0 || f.level >= 1) {
        std::printf("%-6s %8.4f  (no texture: the level is %s)\n", label.c_str(), f.level,
                    f.level <= 0 ? "empty" : "full");
        return;
    }
    // The last column is the excess over white noise. Both terms are in dB, so their difference is
    // a ratio: -3 dB measured against a floor of -10 dB prints as +7.
    std::printf("%-6s %8.4f %8.3f %7.3f %7.3f %+7.2fdB %+7.2f %+7.2f\n", label.c_str(), f.level, f.lowPower, f.peak,
                f.principal, f.anisotropy, f.floor, f.anisotropy - f.floor);
}

// 2 when an id list names the matrix in a position for unequal resolutions
// (grid, equal, x = 2y, 1440 x 720).
int AspectInPack(const Pack& pack, int32_t id) {
    // Lists that fail to decode are passed over, so a broken one cannot stop the search. One
    // matching list is enough, even if others name the same matrix for equal resolutions.
    for (const PackBlock& block : pack.blocks) {
        if (block.kind != BlockKind::HalftoneIdList) continue;
        std::vector<int32_t> ids;
        std::string error;
        if (!DecodeIdList(block.bytes, &ids, &error)) continue;
        // Only positions 2 and 3 stand for unequal resolutions. In a list 10, 11, 12, 13 the ids
        // 12 and 13 give aspect 2, while 10 and 11 fall through to 1. Short lists are covered by
        // the size test.
        for (size_t i = 2; i < ids.size() && i < 4; ++i) {
            if (ids[i] == id) return 2;
        }
    }
    return 1;
}

// On entry an aspect of 0 means that none was given, and on success it holds the value to use. A
// value set by the caller is kept, even for a matrix of the built-in pack.
bool LoadMatrix(const std::string& source, int* aspect, DitherMatrix* matrix, std::string* error) {
    std::vector<uint8_t> bytes;
    const std::string prefix = "@default:";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and a path with the same text further in is still read as a file.
    if (source.rfind(prefix, 0) == 0) {
        int32_t id = 0;
        if (!ParseInt(source.substr(prefix.size()), 0, 65535, &id)) {
            *error = "bad block id in '" + source + "'";
            return false;
        }
        const PackBlock* block = FindBlock(DefaultPack(), BlockSpace::Requested, id);
        if (block == nullptr || block->kind != BlockKind::DitherMatrix) {
            *error = "the built-in pack has no dither matrix " + std::to_string(id);
            return false;
        }
        bytes = block->bytes;
        if (*aspect == 0) *aspect = AspectInPack(DefaultPack(), id);
    } else if (!ReadWholeFile(source, &bytes, error)) {
        return false;
    }
    // Still 0 here means a file without --aspect, because AspectInPack returns 1 or 2. This has to
    // come before the remainder below, which would otherwise divide by zero.
    if (*aspect == 0) *aspect = 1;
    std::string why;
    // The ranks must be a permutation because the threshold patterns rely on rank < n marking
    // exactly n cells. An empty reason after a failure means that the bytes decoded but this check
    // did not hold.
    if (!DecodeMatrix(bytes, matrix, &why) || !IsPermutation(*matrix)) {
        *error = source + ": " + (why.empty() ? "matrix values are not a permutation" : why);
        return false;
    }
    // Checked once the aspect is settled: a width of 128 passes with aspect 2 or 4 and is refused
    // with 3, since 128 % 3 is 2.
    if (matrix->width % *aspect != 0) {
        *error = source + ": width " + std::to_string(matrix->width) + " does not divide by the aspect";
        return false;
    }
    return true;
}

// Two spectra of the same pattern are printed. The power comes from a tile filled with repeats of
// the matrix, which gives finer frequency steps, and the variance from exactly one period, so the
// two tables have different frequencies and bin counts.
void PrintProfile(const DitherMatrix& matrix, int aspect, int32_t dots) {
    const BinaryPattern pattern = ThresholdPattern(matrix, dots);
    const std::vector<AnnulusFigures> power =
        RadialProfile(TilePattern(pattern, kLowFrequencyTile, kLowFrequencyTile / aspect), aspect,
                      {kLowFrequencyTile, kLowFrequencyTile / aspect});
    const std::vector<AnnulusFigures> period = RadialProfile(pattern, aspect, {matrix.width, matrix.height});
    std::printf("%9s %9s %6s\n", "frequency", "power", "bins");
    for (const AnnulusFigures& a : power) std::printf("%9.4f %9.4f %6d\n", a.frequency, a.power, a.bins);
    std::printf("%9s %9s %6s\n", "frequency", "var/mean2", "bins");
    for (const AnnulusFigures& a : period) std::printf("%9.4f %9.4f %6d\n", a.frequency, a.anisotropy, a.bins);
}

int AnalyseMatrix(const std::string& source, int aspect, const std::string& profile) {
    DitherMatrix matrix;
    std::string error;
    // The aspect is this function's own copy; LoadMatrix replaces a 0 in it, so everything below
    // can divide by it.
    if (!LoadMatrix(source, &aspect, &matrix, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    const int32_t cells = static_cast<int32_t>(matrix.values.size());
    if (!profile.empty()) {
        const size_t slash = profile.find('/');
        int32_t numerator = 0;
        int32_t denominator = 0;
        // The tests run from left to right, so the substrings are taken only once a slash is known
        // to exist. Requiring N < D with N at least 1 rules out a full pattern, and D at least 1 a
        // division by zero.
        if (slash == std::string::npos || !ParseInt(profile.substr(0, slash), 1, 65535, &numerator) ||
            !ParseInt(profile.substr(slash + 1), 1, 65535, &denominator) || numerator >= denominator) {
            ReportError("--profile must be a share N/D below 1");
            return kExitUsage;
        }
        // The product needs 64 bits: 65536 cells at 40000/65535 make 2621440000, more than an
        // int32_t holds. The quotient is below the cell count and fits again.
        PrintProfile(matrix, aspect, static_cast<int32_t>(static_cast<int64_t>(cells) * numerator / denominator));
        return kExitOk;
    }
    std::printf("%s: %d x %d matrix, frequencies %s\n", source.c_str(), matrix.width, matrix.height,
                aspect == 1 ? "on the dot grid" : ("on paper, aspect " + std::to_string(aspect)).c_str());
    PrintHeader("level");
    for (const Level& level : kLevels) {
        // The division rounds down, so the g column shows the share really reached: 100 cells at
        // 1/16 give 6 dots and print 0.0600. A matrix of fewer than 16 cells gets 0 dots there and
        // prints the empty line.
        const int32_t dots = cells * level.numerator / level.denominator;
        PrintFigures(std::to_string(level.numerator) + "/" + std::to_string(level.denominator),
                     MatrixLevelFigures(matrix, aspect, dots));
    }
    std::printf("%-6s %8s %8s %12s\n", "first", "ranks", "low", "max quarter");
    // At least one dot, so that a matrix of fewer than 100 cells still has a line; 16384 cells
    // give 163.
    const int32_t onePercent = std::max(1, cells / 100);
    for (const auto& [label, dots] : {std::pair<const char*, int32_t>{"64", 64}, {"128", 128}, {"1%", onePercent}}) {
        // A small matrix does not have this many ranks, so the line is left out rather than
        // measured on a full pattern.
        if (dots > cells) continue;
        std::printf("%-6s %8d %8.3f %12.2f\n", label, dots, MatrixLevelFigures(matrix, aspect, dots).lowPower,
                    MaxQuarterShare(matrix, dots));
    }
    return kExitOk;
}

// The input whose dot share on a short strip comes closest to the level.
// Shares fall as the input rises toward white, so a bisection finds it.
bool NearestInput(const Pack& pack, const PrintModeChoice& mode, double level, uint8_t* input, std::string* error) {
    // Halftones a strip of 256 x 64 dots and returns its share of dots. Each dot is stored as 0 or
    // 1, so the plain sum is their number. A failure has already filled in the caller's error
    // text.
    auto share = [&](int value, double* result) {
        BinaryPattern strip;
        if (!HalftoneFlatPatch(pack, mode, static_cast<uint8_t>(value), 256, 64, &strip, error)) return false;
        size_t dots = 0;
        for (uint8_t d : strip.dots) dots += d;
        *result = static_cast<double>(dots) / static_cast<double>(strip.dots.size());
        return true;
    };
    int low = 0;  // share >= level from here down
    int high = 255;
    // The shares at both ends are kept so that the final choice needs no further halftoning. For
    // level 0.25, with 0.27 at input 180 and 0.24 at 181, the distances are 0.02 and 0.01 and 181
    // is taken; a tie goes to the lower input.
    double lowShare = 0;
    double highShare = 0;
    if (!share(low, &lowShare) || !share(high, &highShare)) return false;
    // Each step halves the interval until its ends are neighbours, at most eight steps from
    // 0..255. If even input 0 lies below the level, low stays at 0 and the result is the nearer of
    // 0 and 1.
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        double middleShare = 0;
        if (!share(middle, &middleShare)) return false;
        (middleShare >= level ? low : high) = middle;
        (middleShare >= level ? lowShare : highShare) = middleShare;
    }
    *input = static_cast<uint8_t>(std::abs(lowShare - level) <= std::abs(highShare - level) ? low : high);
    return true;
}

int AnalyseMode(const std::string& packPath, const std::string& modeName, const std::vector<int32_t>& inputs) {
    PackModes packModes;
    std::string error;
    if (!LoadPackModes(packPath, &packModes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    ModeFilter filter;
    filter.name = modeName;
    const PrintModeChoice* mode = ChooseMode(packModes.modes, filter, &error);
    // A mode that cannot be chosen counts as a mistake on the command line, hence the usage code,
    // while a pack that does not load is a failure.
    if (mode == nullptr) {
        ReportError(error);
        return kExitUsage;
    }
    const int32_t x = mode->mode.xResolution;
    const int32_t y = mode->mode.yResolution;
    // Only a whole ratio with the finer resolution across counts: 1440 x 720 gives 2, while 720 x
    // 1440 and 1440 x 1000 both give 1. The test of y also keeps the remainder from dividing by
    // zero.
    const int aspect = y > 0 && x > y && x % y == 0 ? x / y : 1;
    std::vector<uint8_t> values;
    // The cast loses nothing, because RunAnalyseMatrix accepts only 0..255.
    for (int32_t v : inputs) values.push_back(static_cast<uint8_t>(v));
    if (values.empty()) {
        for (const Level& level : kLevels) {
            uint8_t value = 0;
            // The share is matched on the short strip, so the g measured on the full page below
            // can differ a little from the level. Neighbouring levels may also settle on the same
            // input in a coarse mode.
            if (!NearestInput(*packModes.pack, *mode, static_cast<double>(level.numerator) / level.denominator, &value,
                              &error)) {
                ReportError(mode->name + ": " + error);
                return kExitFailure;
            }
            values.push_back(value);
        }
    }
    // Fewer rows for a higher aspect keep the page square on paper: 1024 dots across go with 512
    // rows at aspect 2.
    const int32_t height = kMeasurePage / aspect;
    std::printf("%s: first plane of flat inputs, %d x %d dots, frequencies %s\n", mode->name.c_str(), kMeasurePage,
                height, aspect == 1 ? "on the dot grid" : ("on paper, aspect " + std::to_string(aspect)).c_str());
    PrintHeader("input");
    for (uint8_t value : values) {
        BinaryPattern plane;
        if (!HalftoneFlatPatch(*packModes.pack, *mode, value, kMeasurePage, height, &plane, &error)) {
            ReportError(mode->name + ": " + error);
            return kExitFailure;
        }
        PrintFigures(std::to_string(value), PageFigures(plane, aspect));
    }
    return kExitOk;
}

}  // namespace

int RunAnalyseMatrix(int argc, char** argv) {
    std::string source;
    std::string aspectText;
    std::string modeName;
    std::string packPath;
    std::string profile;
    std::vector<int32_t> inputs;
    std::string error;
    ArgCursor cursor{argc, argv, 0};
    for (; cursor.index < argc; ++cursor.index) {
        if (IsHelp(argv[cursor.index])) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        // This option may be repeated, so each value is checked and appended at once, in the order
        // in which the pages are printed. The others are only stored as text and are judged
        // together after the loop.
        std::string input;
        if (TakeOption(&cursor, "--input", &input, &error)) {
            int32_t value = 0;
            if (error.empty() && !ParseInt(input, 0, 255, &value)) error = "--input must be 0..255";
            if (!error.empty()) break;
            inputs.push_back(value);
            continue;
        }
        if (TakeOption(&cursor, "--aspect", &aspectText, &error) || TakeOption(&cursor, "--mode", &modeName, &error) ||
            TakeOption(&cursor, "--pack", &packPath, &error) || TakeOption(&cursor, "--profile", &profile, &error)) {
            // A taken option can still carry an error, so the text is tested before the loop goes
            // on.
            if (!error.empty()) break;
            continue;
        }
        if (argv[cursor.index][0] == '-' || !source.empty()) {
            error = std::string("unexpected argument ") + argv[cursor.index];
            break;
        }
        source = argv[cursor.index];
    }
    // Zero stands for no --aspect and is resolved in LoadMatrix. The option itself accepts 1..4,
    // so a user cannot pass the marker.
    int32_t aspect = 0;
    // The two emptiness tests are equal when neither or both are given, which leaves exactly one
    // of matrix and mode. Each later check first asks whether error is still empty, so the
    // earliest message is the one reported.
    if (error.empty() && source.empty() == modeName.empty()) error = "analyse-matrix needs a matrix or --mode";
    if (error.empty() && !modeName.empty() && (!aspectText.empty() || !profile.empty()))
        error = "--aspect and --profile are for a matrix";
    if (error.empty() && modeName.empty() && (!packPath.empty() || !inputs.empty()))
        error = "--pack and --input go with --mode";
    if (error.empty() && !aspectText.empty() && !ParseInt(aspectText, 1, 4, &aspect)) error = "--aspect must be 1..4";
    if (!error.empty()) {
        ReportError(error);
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    return modeName.empty() ? AnalyseMatrix(source, aspect, profile) : AnalyseMode(packPath, modeName, inputs);
}

}  // namespace sontra52::tools

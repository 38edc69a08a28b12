// sontra52 make-matrix: a blue-noise dither-matrix block.
#include <climits>
#include <cstdio>
#include <string>

#include "commands.h"
#include "common/args.h"
#include "generate/blue_noise.h"
#include "pack/file_io.h"
#include "pack/resource_blocks.h"

namespace sontra52::tools {
namespace {

constexpr const char* kUsage =
    "usage: sontra52 make-matrix --size WxH [--seed S] [--aspect A] -o OUT\n"
    "  Writes a dither-matrix block made by void and cluster: a permutation of\n"
    "  0 .. W x H - 1 with blue-noise thresholds. W is a power of two up to 256,\n"
    "  H is 1..254 or 256, and W x H at most 42107 cells. --aspect 2 spreads the\n"
    "  dots evenly on paper for printers whose horizontal resolution is twice\n"
    "  the vertical one (default 1). The same options give the same bytes.\n";

}  // namespace

// Parses the options, checks them in order, then ranks the cells, encodes the block and writes it.
// Each check runs only while error is empty, so the first problem is the one reported.
int RunMakeMatrix(int argc, char** argv) {
    std::string size;
    // Defaults are kept as text so that they pass through the same parsing and range checks as
    // given values.
    std::string seed = "1";
    std::string aspect = "1";
    std::string output;
    std::string error;
    ArgCursor cursor{argc, argv, 0};
    for (; cursor.index < argc; ++cursor.index) {
        if (IsHelp(argv[cursor.index])) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (TakeOption(&cursor, "--size", &size, &error) || TakeOption(&cursor, "--seed", &seed, &error) ||
            TakeOption(&cursor, "--aspect", &aspect, &error) || TakeOption(&cursor, "-o", &output, &error)) {
            // A recognised option can still have set an error, so a true result alone does not
            // mean its value was taken.
            if (!error.empty()) break;
            continue;
        }
        error = std::string("unexpected argument ") + argv[cursor.index];
        break;
    }
    BlueNoiseDesign design;
    int32_t seedValue = 0;
    int32_t aspectValue = 1;
    if (error.empty() && (size.empty() || output.empty())) error = "make-matrix needs --size and -o";
    if (error.empty() && !ParseDimensions(size, 256, &design.width, &design.height))
        error = "bad --size '" + size + "'";
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32 and
    // is refused.
    if (error.empty() && (design.width & (design.width - 1)) != 0) error = "the width must be a power of two";
    if (error.empty() && design.height == 255) error = "a height of 255 cannot be stored (255 means 256)";
    // With the 42107 cells of the usage text, 256 x 164 = 41984 passes and 256 x 165 = 42240 does
    // not.
    if (error.empty() && design.width * design.height > kMatrixCellLimit) {
        error = "W x H must be at most " + std::to_string(kMatrixCellLimit) + " cells";
    }
    // The lower bound of 0 keeps the later cast to an unsigned 64-bit seed from wrapping.
    if (error.empty() && !ParseInt(seed, 0, INT32_MAX, &seedValue)) error = "bad --seed '" + seed + "'";
    if (error.empty() && !ParseInt(aspect, 1, 4, &aspectValue)) error = "--aspect must be 1..4";
    // Bad options end here with the usage text, before the matrix is computed; a failed write
    // below returns kExitFailure without it.
    if (!error.empty()) {
        ReportError(error);
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    design.seed = static_cast<uint64_t>(seedValue);
    design.aspect = aspectValue;
    const std::vector<uint8_t> block = EncodeMatrixBlock(design.width, design.height, VoidAndClusterRanks(design));
    if (!WriteFileAtomically(output, block, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace sontra52::tools

// sontra52 make-table: a colour-table block from a CMYK output ICC profile,
// or the printer model's own CMYK profile to start from.
#include <cstdio>
#include <string>

#include "commands.h"
#include "common/args.h"
#include "generate/icc_tables.h"
#include "pack/color_table_block.h"
#include "pack/file_io.h"

namespace sontra52::tools {
namespace {

constexpr const char* kUsage =
    "usage: sontra52 make-table --icc PROFILE.icc [--points N] [--light-inks] [--dot-class C] -o OUT\n"
    "       sontra52 make-table --make-profile [--plain] -o OUT.icc\n"
    "  The first form writes a colour-table block: every node of an N-point grid\n"
    "  (default 17, at most 32) is sRGB converted to the profile's CMYK with the\n"
    "  perceptual intent; --light-inks splits cyan and magenta into dark and\n"
    "  light inks for six channels. C is the dot-size class 250, 350 (default)\n"
    "  or 500. The second form writes a CMYK profile of the built-in printer\n"
    "  model (glossy media, or plain paper with --plain).\n";

}  // namespace

int RunMakeTable(int argc, char** argv) {
    std::string icc;
    std::string points = "17";
    std::string dotClass = "350";
    std::string output;
    bool lightInks = false;
    bool makeProfile = false;
    bool plain = false;
    std::string error;
    ArgCursor cursor{argc, argv, 0};
    for (; cursor.index < argc; ++cursor.index) {
        if (IsHelp(argv[cursor.index])) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (TakeFlag(&cursor, "--light-inks")) {
            lightInks = true;
        } else if (TakeFlag(&cursor, "--make-profile")) {
            makeProfile = true;
        } else if (TakeFlag(&cursor, "--plain")) {
            plain = true;
        } else if (TakeOption(&cursor, "--icc", &icc, &error) || TakeOption(&cursor, "--points", &points, &error) ||
                   TakeOption(&cursor, "--dot-class", &dotClass, &error) ||
                   TakeOption(&cursor, "-o", &output, &error)) {
            if (!error.empty()) break;
        } else {
            error = std::string("unexpected argument ") + argv[cursor.index];
            break;
        }
    }
    IccTableOptions options;
    options.lightInks = lightInks;
    if (error.empty() && output.empty()) error = "make-table needs -o";
    if (error.empty() && makeProfile == !icc.empty()) error = "give either --icc PROFILE or --make-profile";
    if (error.empty() && !ParseInt(points, 2, kMaxTablePoints, &options.points)) error = "--points must be 2..32";
    if (error.empty() && (!ParseInt(dotClass, 0, 1000, &options.dotClass) ||
                          (options.dotClass != 250 && options.dotClass != 350 && options.dotClass != 500))) {
        error = "--dot-class must be 250, 350 or 500";
    }
    if (!error.empty()) {
        ReportError(error);
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    std::vector<uint8_t> bytes;
    if (makeProfile) {
        if (!BuildModelProfile(!plain, &bytes, &error) || !WriteFileAtomically(output, bytes, &error)) {
            ReportError(error);
            return kExitFailure;
        }
        return kExitOk;
    }
    std::vector<uint8_t> profile;
    ColorTable table;
    if (!ReadWholeFile(icc, &profile, &error)) {  // the message names the file
        ReportError(error);
        return kExitFailure;
    }
    if (!BuildTableFromProfile(profile, options, &table, &error)) {
        ReportError(icc + ": " + error);
        return kExitFailure;
    }
    if (!WriteFileAtomically(output, EncodeColorTable(table), &error)) {
        ReportError(error);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace sontra52::tools

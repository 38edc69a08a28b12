// sontra52 make-table: a colour-table block from a CMYK output ICC profile,
// or the printer model's own CMYK profile to start from.
#include <cstdio>
#include <filesystem>
#include <string>

#include "colour/dot_shares.h"
#include "colour/table_accuracy.h"
#include "commands.h"
#include "common/args.h"
#include "generate/icc_tables.h"
#include "pack/color_table_block.h"
#include "pack/file_io.h"
#include "print/pack_option.h"

namespace sontra52::tools {
namespace {

constexpr const char* kUsage =
    "usage: sontra52 make-table --icc PROFILE.icc [--mode MODE [--pack PACK]]\n"
    "                           [--input-profile RGB.icc] [--intent INTENT] [--bpc]\n"
    "                           [--points N] [--light-inks] [--dot-class C] -o OUT\n"
    "       sontra52 make-table --make-profile [--plain] -o OUT.icc\n"
    "  The first form writes a colour-table block: every node of an N-point grid\n"
    "  (default 17, at most 32) is converted from sRGB (or the RGB space of\n"
    "  --input-profile) to the profile's CMYK with LittleCMS. INTENT is\n"
    "  perceptual (default), relative, saturation or absolute; --bpc adds\n"
    "  black-point compensation. With --mode the table is made for that print\n"
    "  mode of PACK (default: the built-in pack): its channels and dot-size class,\n"
    "  and bytes that give the profile's ink amounts as dot shares on that mode,\n"
    "  measured by halftoning ramps through the library; print with it using\n"
    "  --proof-profile PROFILE.icc. Without --mode, --light-inks splits cyan and\n"
    "  magenta into dark and light inks for six channels, C is the dot-size\n"
    "  class 250, 350 (default) or 500, and the amounts are written as bytes.\n"
    "  Reports the accuracy to expect: the ColorChecker and a gray ramp through\n"
    "  the table and the profile, CIEDE2000 against the input colours and\n"
    "  against LittleCMS's own transform.\n"
    "  The second form writes a CMYK profile of the built-in printer model\n"
    "  (glossy media, or plain paper with --plain).\n";

// The position of the name in the list is the result, so "saturation" gives 2. An unknown name
// returns false and leaves *intent as it was.
bool ParseIntent(const std::string& name, int* intent) {
    // The order must stay that of LittleCMS's intent numbers, and IntentName's list must keep the
    // same order.
    static const char* const kNames[] = {"perceptual", "relative", "saturation", "absolute"};
    for (int i = 0; i < 4; ++i) {
        if (name == kNames[i]) {
            *intent = i;  // LittleCMS's INTENT_* values
            return true;
        }
    }
    return false;
}

// Indexes without a bounds check, so intent must be 0..3; ParseIntent stores no other value.
const char* IntentName(int intent) {
    static const char* const kNames[] = {"perceptual", "relative colorimetric", "saturation", "absolute colorimetric"};
    return kNames[intent];
}

// Mean first, then maximum, with two decimals each: 1.234 and 5 give "1.23 / 5.00". The report
// lines label the pair in that order.
std::string Figures(const DeltaFigures& f) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f / %.2f", f.mean, f.max);
    return text;
}

// Where the table goes: the mode's table id and the pack it extends.
void ReportPlacement(const std::string& output, const std::string& packPath, const PrintModeChoice* mode) {
    // A null mode means the table was made without --mode: there is no table id to name, so the
    // hint leaves TABLE-ID for the user to fill in.
    if (mode == nullptr) {
        std::printf(
            "  the ink amounts are written as bytes as they stand; --mode MODE makes them the dot shares\n"
            "  of that mode, so that it prints what the profile describes\n");
        std::printf("  add it to a copy of a pack with: sontra52 pack add PACK --id TABLE-ID --kind color-table %s\n",
                    output.c_str());
        return;
    }
    std::string pack = packPath;
    if (pack.empty()) {
        // The error_code overload does not throw; if the path cannot be examined, exists gives
        // false and the text falls back to the @default wording.
        std::error_code ec;
        pack = std::filesystem::exists(SONTRA52_DEFAULT_PACK_PATH, ec) ? std::string(SONTRA52_DEFAULT_PACK_PATH)
                                                                       : std::string("the built-in pack (@default)");
        std::printf("  it replaces table %d of %s, the built-in pack\n", mode->record.tableId, pack.c_str());
    } else {
        std::printf("  it replaces table %d of %s\n", mode->record.tableId, pack.c_str());
    }
    std::printf("  in a copy of that pack: sontra52 pack add COPY --id %d --kind color-table %s\n",
                mode->record.tableId, output.c_str());
    std::printf("  then: sontra52 print --pack COPY --mode %s --proof-profile PROFILE.icc ...\n", mode->name.c_str());
}

}  // namespace

// Runs either form of the command. The profile form returns early; the table form first measures
// the chosen mode, since its dot shares go into the options, then builds the table, works out its
// accuracy and only then writes the file. Bad arguments return kExitUsage with the usage text,
// later failures kExitFailure.
int RunMakeTable(int argc, char** argv) {
    std::string icc;
    std::string points = "17";
    std::string dotClass = "350";
    std::string intent = "perceptual";
    std::string modeName;
    std::string packPath;
    std::string inputProfile;
    std::string output;
    bool lightInks = false;
    bool makeProfile = false;
    bool plain = false;
    bool bpc = false;
    // dotClass already holds "350", so its text cannot tell a given --dot-class 350 from the
    // default; the conflict check with --mode needs to know.
    bool dotClassGiven = false;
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
        } else if (TakeFlag(&cursor, "--bpc")) {
            bpc = true;
        } else if (TakeOption(&cursor, "--dot-class", &dotClass, &error)) {
            dotClassGiven = true;
            if (!error.empty()) break;
        } else if (TakeOption(&cursor, "--icc", &icc, &error) || TakeOption(&cursor, "--points", &points, &error) ||
                   TakeOption(&cursor, "--intent", &intent, &error) ||
                   TakeOption(&cursor, "--mode", &modeName, &error) ||
                   TakeOption(&cursor, "--pack", &packPath, &error) ||
                   TakeOption(&cursor, "--input-profile", &inputProfile, &error) ||
                   TakeOption(&cursor, "-o", &output, &error)) {
            if (!error.empty()) break;
        } else {
            error = std::string("unexpected argument ") + argv[cursor.index];
            break;
        }
    }
    IccTableOptions options;
    options.lightInks = lightInks;
    options.blackPointCompensation = bpc;
    // From here each check is skipped once error is set, which keeps the first message, including
    // one from the argument loop.
    if (error.empty() && output.empty()) error = "make-table needs -o";
    // The two sides are equal when both forms are asked for (true == true) or neither is (false ==
    // false); exactly one of them passes.
    if (error.empty() && makeProfile == !icc.empty()) error = "give either --icc PROFILE or --make-profile";
    if (error.empty() && !ParseInt(points, 2, kMaxTablePoints, &options.points)) error = "--points must be 2..32";
    // ParseInt only bounds the number; the comparisons then admit the three classes, so 400 parses
    // but is refused with the same message.
    if (error.empty() && (!ParseInt(dotClass, 0, 1000, &options.dotClass) ||
                          (options.dotClass != 250 && options.dotClass != 350 && options.dotClass != 500))) {
        error = "--dot-class must be 250, 350 or 500";
    }
    if (error.empty() && !ParseIntent(intent, &options.intent)) {
        error = "--intent must be perceptual, relative, saturation or absolute";
    }
    // The mode's own values overwrite lightInks and dotClass further down, so giving them as well
    // is refused rather than silently ignored.
    if (error.empty() && !modeName.empty() && (lightInks || dotClassGiven)) {
        error = "--mode sets the channels and dot-size class: leave out --light-inks and --dot-class";
    }
    if (!error.empty()) {
        ReportError(error);
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    std::vector<uint8_t> bytes;
    // Needs no input file: only --plain, which selects the non-glossy model, and the output path
    // matter here, though the table options have already been checked.
    if (makeProfile) {
        if (!BuildModelProfile(!plain, &bytes, &error) || !WriteFileAtomically(output, bytes, &error)) {
            ReportError(error);
            return kExitFailure;
        }
        std::printf("wrote %s (%zu bytes)\n", output.c_str(), bytes.size());
        return kExitOk;
    }
    // Declared outside the block below because mode, chosen from packModes, is still used by the
    // reports at the end of the function. A null mode stands for no --mode throughout.
    PackModes packModes;
    const PrintModeChoice* mode = nullptr;
    if (!modeName.empty()) {
        ModeFilter filter;
        filter.name = modeName;
        // The modes are searched only if the pack loaded. Either step failing lands in the same
        // branch, with error holding the message.
        if (!LoadPackModes(packPath, &packModes, &error) ||
            (mode = ChooseMode(packModes.modes, filter, &error)) == nullptr) {
            ReportError(error);
            return kExitFailure;
        }
        // One ink cannot carry the four amounts a CMYK profile gives, so the mode is turned down
        // before any ramp is measured.
        if (mode->inks == 1) {
            ReportError(mode->name + " prints black only; a CMYK profile needs a four- or six-ink mode");
            return kExitFailure;
        }
        if (mode->method == HalftoneKind::TwoLevel) {
            ReportError(mode->name + " prints only the eight corners of its table; give a dither or diffusion mode");
            return kExitFailure;
        }
        DotShares response;
        // Halftones ramps on this mode to learn which dot share each byte gives, so that the table
        // can hold the bytes that reach the profile's ink amounts.
        if (!MeasureDotShares(*packModes.pack, *mode, &response, &error)) {
            ReportError("measuring " + mode->name + ": " + error);
            return kExitFailure;
        }
        // The channel count comes from the measurement: six means cyan and magenta are split into
        // dark and light, otherwise the table stays at four.
        options.lightInks = response.channels == 6;
        options.dotClass = mode->dotClass;
        options.response = response.share;
        // Diffusion modes have their dark and light inks rebalanced by the library, so the dot
        // shares of a node have to be worked out differently for them.
        options.errorDiffusion = mode->method == HalftoneKind::Diffusion;
    }
    // Without --input-profile the vector stays empty, which the table builder takes as sRGB.
    if (!inputProfile.empty() && !ReadWholeFile(inputProfile, &options.inputProfile, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    std::vector<uint8_t> profile;
    ColorTable table;
    TableAccuracy accuracy;
    if (!ReadWholeFile(icc, &profile, &error)) {  // the message names the file
        ReportError(error);
        return kExitFailure;
    }
    // Both calls get the same options, so the accuracy is judged with the intent, input space and
    // dot shares the table was built for. The profile's path is put before the message here.
    if (!BuildTableFromProfile(profile, options, &table, &error) ||
        !MeasureTableAccuracy(table, options, profile, &accuracy, &error)) {
        ReportError(icc + ": " + error);
        return kExitFailure;
    }
    bytes = EncodeColorTable(table);
    // Reached only once the table is built and measured, so a failure in either step leaves an
    // existing output file untouched.
    if (!WriteFileAtomically(output, bytes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    std::printf("wrote %s (%zu bytes): a %d-point, %d-channel colour table, dot-size class %d\n", output.c_str(),
                bytes.size(), options.points, table.channels, options.dotClass);
    // The joined mode text is a temporary string; it lives until the end of this full expression,
    // so its c_str() stays valid while printf runs.
    std::printf("  %s to %s, %s%s%s\n", inputProfile.empty() ? "sRGB" : inputProfile.c_str(), icc.c_str(),
                IntentName(options.intent), bpc ? " with black-point compensation" : "",
                mode != nullptr ? (", dot shares measured on " + mode->name).c_str() : "");
    std::printf("  expected CIEDE2000 (mean / max) to the input colours: ColorChecker %s, gray ramp %s\n",
                Figures(accuracy.checkerToInput).c_str(), Figures(accuracy.grayToInput).c_str());
    // The gap to LittleCMS's transform is shown apart from the gap to the input colours, because
    // the latter also includes what the profile itself changes.
    std::printf("  and to LittleCMS's own transform: ColorChecker %s, gray ramp %s\n",
                Figures(accuracy.checkerToProfile).c_str(), Figures(accuracy.grayToProfile).c_str());
    ReportPlacement(output, packPath, mode);
    return kExitOk;
}

}  // namespace sontra52::tools

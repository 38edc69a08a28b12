// sontra52 ppd: one CUPS PPD per printer of a pack.
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "common/args.h"
#include "common/output_file.h"
#include "cups/ppd_writer.h"
#include "print/pack_option.h"

namespace sontra52::tools {
namespace {

constexpr const char* kUsage =
    "usage: sontra52 ppd [--pack PACK] -o OUTDIR\n"
    "\n"
    "Writes a PPD for each printer of the pack (black ink, four inks, six inks)\n"
    "into OUTDIR: its paper sizes, the resolution, media, colour mode, halftoning\n"
    "and colour rendering its print modes offer, brightness, contrast and\n"
    "saturation, and the filter rastertosontra52. A PPD made from --pack names\n"
    "that pack's absolute path, which the filter then reads.\n"
    "\n"
    "options:\n"
    "  -o, --output OUTDIR      where the PPDs go (created when missing)\n"
    "  --pack PACK              resource pack (default: the built-in pack)\n";

}  // namespace

// Works in stages so that a failure leaves as little behind as possible: arguments are checked
// first, then the pack is loaded, then the directory is made, and the PPDs are committed together
// last. Wrong arguments return kExitUsage, later failures kExitFailure. When an option is
// repeated, its last value wins.
int RunPpd(int argc, char** argv) {
    std::string outDir;
    std::string packPath;
    std::string error;
    for (ArgCursor cursor{argc, argv, 0}; cursor.index < argc; ++cursor.index) {
        const char* arg = argv[cursor.index];
        std::string value;
        if (IsHelp(arg)) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (TakeOption(&cursor, "-o", &value, &error) || TakeOption(&cursor, "--output", &value, &error)) {
            // An empty directory is refused here, while an empty --pack is let through below,
            // since an empty packPath already means that no pack was named.
            if (!error.empty() || value.empty()) {
                ReportError(error.empty() ? "bad value for -o" : error);
                return kExitUsage;
            }
            outDir = value;
        } else if (TakeOption(&cursor, "--pack", &value, &error)) {
            if (!error.empty()) {
                ReportError(error);
                return kExitUsage;
            }
            packPath = value;
        } else {
            ReportError(std::string("unexpected argument '") + arg + "' (see sontra52 ppd --help)");
            return kExitUsage;
        }
    }
    if (outDir.empty()) {
        ReportError("ppd needs an output directory: -o OUTDIR");
        return kExitUsage;
    }
    PackModes packModes;
    if (!LoadPackModes(packPath, &packModes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    PpdSettings settings;
    settings.version = SONTRA52_VERSION;
    // The built-in pack, however it was asked for, is the filter's own.
    if (packModes.pack != &DefaultPack()) {
        // The PPD must name the pack independently of the directory this command was started in:
        // from /srv/work, "../packs/a.pack" becomes "/srv/packs/a.pack". The normalising works on
        // the text alone and follows no symbolic links.
        std::error_code ec;
        settings.packPath = std::filesystem::absolute(packPath, ec).lexically_normal().string();
        // WritePpd puts the path between double quotes as it stands, so a quote inside it would
        // end the PPD value early.
        if (settings.packPath.find('"') != std::string::npos) {
            ReportError(packPath + ": a PPD cannot name a path with a double quote");
            return kExitFailure;
        }
    }
    if (!EnsureDirectory(outDir, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    // The printers hold pointers into packModes.modes, so packModes has to stay alive and its
    // modes unchanged until the summary is printed.
    const std::vector<PackPrinter> printers = PackPrinters(packModes.modes);
    // Entry i belongs to printers[i]; the summary loop relies on the same pairing.
    std::vector<OutputFile> files(printers.size());
    for (size_t i = 0; i < printers.size(); ++i) {
        const std::string text = WritePpd(printers[i], settings);
        const std::string path = (std::filesystem::path(outDir) / printers[i].fileName).string();
        if (!OpenOutput(path, &files[i], &error)) {
            // The whole list is handed over, because files of earlier printers are already open
            // when a later one fails.
            AbortOutputs(&files);
            ReportError(error);
            return kExitFailure;
        }
        std::fwrite(text.data(), 1, text.size(), files[i].file);
    }
    if (!CommitOutputs(&files, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    // Printed only after the commit has succeeded. A colour printer's count includes the black-ink
    // modes it shares, so the counts can add up to more than the pack holds.
    for (size_t i = 0; i < printers.size(); ++i) {
        std::printf("%s: %s, %zu print modes\n", files[i].path.c_str(), printers[i].model.c_str(),
                    printers[i].modes.size());
    }
    return kExitOk;
}

}  // namespace sontra52::tools

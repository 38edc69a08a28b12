/*
 * Turns a pack's print modes into printers and maps between modes and option choices in both
 * directions. PackPrinters groups the modes by ink count, and ChoiceKeyword gives the keyword a
 * mode stands for under each option. QualityMode and ChooseJobMode go the other way, comparing
 * those same keywords to find a mode for a quality or a job. Printers only point to the modes, so
 * the vector given to PackPrinters must outlive them. The order of the modes matters throughout:
 * the first is the default, and earlier modes win ties.
 */
#include "cups/printer_options.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/args.h"

namespace sontra52::tools {
namespace {

// PPD keywords take letters and digits safely: "two-level" becomes "TwoLevel".
std::string Keyword(const std::string& text) {
    // Only the first character of each run is raised and the rest keep their case, so "HDR photo"
    // becomes "HDRPhoto". Different names can give the same keyword, and a name without letters or
    // digits gives an empty one.
    std::string out;
    bool upper = true;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

// CUPS marks PPD choices without regard to case (lp -o MediaType=glossy
// selects Glossy), so the filter matches them the same way.
bool SameKeyword(const std::string& a, const std::string& b) {
    // The sizes must be compared first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// An empty list fits every mode, so a job that states nothing passes ChooseJobMode's first check
// on any printer with modes.
bool Fits(const PrintModeChoice& mode, const std::vector<const JobChoice*>& choices) {
    return std::all_of(choices.begin(), choices.end(),
                       [&](const JobChoice* c) { return SameKeyword(ChoiceKeyword(mode, c->option), c->keyword); });
}

const PrintModeChoice* FirstFit(const PackPrinter& printer, const std::vector<const JobChoice*>& choices) {
    for (const PrintModeChoice* mode : printer.modes) {
        if (Fits(*mode, choices)) return mode;
    }
    return nullptr;
}

// Any count other than 1 and 4 is named Six-Ink, so a new ink set needs its own case here.
const char* InkSetName(int32_t inks) { return inks == 1 ? "Black" : inks == 4 ? "Four-Ink" : "Six-Ink"; }

}  // namespace

const char* OptionKeyword(ModeOption option) {
    switch (option) {
        case ModeOption::ColorModel:
            return "ColorModel";
        case ModeOption::Resolution:
            return "Resolution";
        case ModeOption::MediaType:
            return "MediaType";
        case ModeOption::Halftone:
            return "Sontra52Halftone";
        case ModeOption::Rendering:
            return "Sontra52Rendering";
    }
    return "?";
}

const char* OptionText(ModeOption option) {
    switch (option) {
        case ModeOption::ColorModel:
            return "Color Mode";
        case ModeOption::Resolution:
            return "Resolution";
        case ModeOption::MediaType:
            return "Media Type";
        case ModeOption::Halftone:
            return "Halftoning";
        case ModeOption::Rendering:
            return "Color Rendering";
    }
    return "?";
}

// The one source of choice spellings: a change here alters the PPD and the matching of jobs
// together, but not PPDs written earlier.
std::string ChoiceKeyword(const PrintModeChoice& mode, ModeOption option) {
    switch (option) {
        case ModeOption::ColorModel:
            return mode.inks == 1 ? kGrayChoice : kColourChoice;
        case ModeOption::Resolution:
            return ResolutionName(mode.mode.xResolution, mode.mode.yResolution) + "dpi";
        case ModeOption::MediaType:
            return Keyword(mode.record.mediumName);
        case ModeOption::Halftone:
            return Keyword(MethodName(mode.method));
        case ModeOption::Rendering:
            return Keyword(mode.record.modeName);
    }
    return "";
}

bool ParseSettingValue(const std::string& text, int32_t* value) {
    // Seven is the length of "Custom.", the prefix CUPS puts before a custom value. "Custom.+10"
    // loses the prefix here and the sign below, leaving "10".
    std::string number = text.rfind("Custom.", 0) == 0 ? text.substr(7) : text;
    if (!number.empty() && number[0] == '+') number.erase(0, 1);
    return ParseInt(number, -kSettingLimit, kSettingLimit, value);
}

// The result points into `modes`, which must not be resized or destroyed while the printers are in
// use. An empty list gives no printers.
std::vector<PackPrinter> PackPrinters(const std::vector<PrintModeChoice>& modes) {
    // Sorted descending, so counts of 1, 4 and 6 come out as 6, 4, 1.
    std::map<int32_t, PackPrinter, std::greater<>> printers;
    for (const PrintModeChoice& m : modes) printers[m.inks].inks = m.inks;
    std::vector<PackPrinter> out;
    for (auto& [inks, printer] : printers) {
        printer.model = std::string("Sontra52 ") + InkSetName(inks);
        printer.fileName = "sontra52-" + (inks == 1 ? std::string("black") : std::to_string(inks) + "ink") + ".ppd";
        // Two passes keep a printer's own modes ahead of the borrowed black-ink ones, which makes
        // modes.front() a colour mode on colour printers. The second pass skips the black printer,
        // whose modes would otherwise be listed twice.
        for (const PrintModeChoice& m : modes) {
            if (m.inks == inks) printer.modes.push_back(&m);
        }
        for (const PrintModeChoice& m : modes) {
            if (inks != 1 && m.inks == 1) printer.modes.push_back(&m);
        }
        out.push_back(printer);
    }
    return out;
}

const PrintModeChoice* QualityMode(const PackPrinter& printer, bool colour, PrintQuality quality) {
    const std::string colourChoice = colour ? kColourChoice : kGrayChoice;
    std::vector<const PrintModeChoice*> candidates;
    for (const PrintModeChoice* m : printer.modes) {
        if (ChoiceKeyword(*m, ModeOption::ColorModel) == colourChoice) candidates.push_back(m);
    }
    if (candidates.empty()) return nullptr;
    // Being the first in its colour, this is the reference for medium and rendering as well as the
    // answer for Normal.
    const PrintModeChoice* usual = candidates.front();
    if (quality == PrintQuality::Normal) return usual;
    // Stay on the usual medium and rendering when some mode of the quality has them.
    for (ModeOption kept : {ModeOption::MediaType, ModeOption::Rendering}) {
        // The usual mode always matches itself and so survives both rounds; the candidates never
        // run out, and the search below returns a mode.
        std::vector<const PrintModeChoice*> same;
        for (const PrintModeChoice* m : candidates) {
            if (ChoiceKeyword(*m, kept) == ChoiceKeyword(*usual, kept)) same.push_back(m);
        }
        if (!same.empty()) candidates = same;
    }
    const bool draft = quality == PrintQuality::Draft;
    const HalftoneKind preferred = draft ? HalftoneKind::Dither : HalftoneKind::Diffusion;
    // Counts dots per square inch, so 720x360 and 360x720 tie at 259200.
    auto dots = [](const PrintModeChoice* m) { return int64_t{m->mode.xResolution} * m->mode.yResolution; };
    const PrintModeChoice* best = nullptr;
    for (const PrintModeChoice* m : candidates) {
        if (best == nullptr) {
            best = m;
            continue;
        }
        const bool finer = dots(m) > dots(best);
        const bool coarser = dots(m) < dots(best);
        // Resolution decides first and the halftone method only breaks ties. For Draft, 720x720
        // diffusion gives way to 360x360 diffusion as coarser, and that to 360x360 dither as the
        // preferred method. In a full tie the earlier mode stays.
        if ((draft ? coarser : finer) ||
            (dots(m) == dots(best) && m->method == preferred && best->method != preferred)) {
            best = m;
        }
    }
    return best;
}

const PrintModeChoice* ChooseJobMode(const PackPrinter& printer, const std::vector<JobChoice>& choices,
                                     std::string* error) {
    std::vector<const JobChoice*> wanted;
    for (const JobChoice& c : choices) {
        if (c.given) wanted.push_back(&c);
    }
    // Given choices are binding, so they are tested before any default is added; the error then
    // names only what was asked for.
    if (FirstFit(printer, wanted) == nullptr) {
        std::string asked;
        for (const JobChoice* c : wanted) {
            asked += (asked.empty() ? "" : ", ") + std::string(OptionKeyword(c->option)) + "=" + c->keyword;
        }
        *error = "the " + printer.model + " has no print mode for " + (asked.empty() ? "this job" : asked);
        return nullptr;
    }
    // Defaults in option order; one that rules out every mode is passed over.
    for (ModeOption option : kModeOptions) {
        for (const JobChoice& c : choices) {
            if (c.given || c.option != option) continue;
            // Each default is tried on top of all those kept so far. If glossy is given and exists
            // only at 720x720, a default of 360x360dpi is dropped, but a later default of Dither
            // still counts when a glossy mode has it.
            wanted.push_back(&c);
            if (FirstFit(printer, wanted) == nullptr) wanted.pop_back();
        }
    }
    // Cannot be null: the given choices had a fit, and every default that removed the last one was
    // taken out again.
    return FirstFit(printer, wanted);
}

}  // namespace sontra52::tools

/*
 * Builds the whole text of one printer's PPD in a single string, which WritePpd returns without
 * touching any file. The helpers append to that string in turn: page sizes, one option group per
 * mode option, the colour settings, then the constraints and presets that refer to those groups.
 * Choices are not listed anywhere by hand but collected from the printer's modes through
 * ChoiceKeyword, so groups, constraints and presets spell them alike. The printer's first mode
 * supplies all the mode defaults, which therefore always describe a mode that exists.
 */
#include "cups/ppd_writer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "print/media_sizes.h"

namespace sontra52::tools {
namespace {

// One line of an option group: the keyword is what jobs and constraints refer to, the text is only
// for people.
struct Choice {
    std::string keyword;
    std::string text;
    std::string code;  // PostScript for setpagedevice, or empty
};

// Gives wording for a dialog only. Nothing is matched against it, so it can change without
// affecting how a job finds its mode, unlike the result of ChoiceKeyword.
std::string ChoiceText(const PrintModeChoice& mode, ModeOption option) {
    switch (option) {
        case ModeOption::ColorModel:
            return mode.inks == 1 ? "Grayscale" : "Color";
        case ModeOption::Resolution:
            return ResolutionName(mode.mode.xResolution, mode.mode.yResolution) + " dpi";
        case ModeOption::MediaType:
            return mode.record.mediumName;
        case ModeOption::Halftone:
            return mode.method == HalftoneKind::Diffusion ? "Error diffusion"
                   : mode.method == HalftoneKind::Dither  ? "Dither"
                                                          : "Two-level dither";
        case ModeOption::Rendering:
            return mode.record.modeName;
    }
    return "";
}

// What the raster image processor must produce for the choice.
std::string ChoiceCode(const PrintModeChoice& mode, ModeOption option) {
    switch (option) {
        case ModeOption::ColorModel:
            // cupsColorSpace 1 is RGB, 0 is luminance; chunked pixels, 8 bits.
            return std::string("<</cupsColorSpace ") + (mode.inks == 1 ? "0" : "1") +
                   "/cupsColorOrder 0/cupsBitsPerColor 8>>setpagedevice";
        // A mode of 720 by 360 gives "<</HWResolution[720 360]>>setpagedevice", horizontal value
        // first.
        case ModeOption::Resolution:
            return "<</HWResolution[" + std::to_string(mode.mode.xResolution) + " " +
                   std::to_string(mode.mode.yResolution) + "]>>setpagedevice";
        // The keyword is used instead of the medium's name because Keyword leaves letters and
        // digits only, so no parenthesis can end the PostScript string early.
        case ModeOption::MediaType:
            return "<</MediaType(" + ChoiceKeyword(mode, option) + ")>>setpagedevice";
        // Halftoning and rendering are applied after rasterising, so their choices ask nothing of
        // the interpreter and carry empty code.
        default:
            return "";
    }
}

// The option's choices in the order the printer's modes first make them.
std::vector<Choice> ModeChoices(const PackPrinter& printer, ModeOption option) {
    std::vector<Choice> choices;
    // Many modes share a choice, and a PPD may list each keyword once. Names that reduce to the
    // same keyword also merge: "Photo Glossy" and "photo-glossy" both give PhotoGlossy, shown with
    // the text of whichever mode comes first.
    std::set<std::string> seen;
    for (const PrintModeChoice* mode : printer.modes) {
        const std::string keyword = ChoiceKeyword(*mode, option);
        if (seen.insert(keyword).second)
            choices.push_back({keyword, ChoiceText(*mode, option), ChoiceCode(*mode, option)});
    }
    return choices;
}

// Rounds to whole points, so a width of 595.28 is written as 595. Using it for every size keeps
// the page, paper and margin entries consistent with each other.
std::string Points(double value) { return std::to_string(static_cast<long>(std::lround(value))); }

// Leaves the group open: the caller must add the choices and the matching CloseUI. The default has
// to be one of the keywords written afterwards. A lower order puts the option's code earlier in
// the job's setup.
void OpenUi(std::string* out, const std::string& keyword, const std::string& text, const std::string& defaultChoice,
            int order) {
    *out += "\n*OpenUI *" + keyword + "/" + text + ": PickOne\n";
    *out += "*OrderDependency: " + std::to_string(order) + " AnySetup *" + keyword + "\n";
    *out += "*Default" + keyword + ": " + defaultChoice + "\n";
}

// Also closes the group, so it must follow OpenUi directly and nothing belonging inside the group
// may come after it. The code goes between double quotes unescaped and must contain none.
void WriteChoices(std::string* out, const std::string& keyword, const std::vector<Choice>& choices) {
    for (const Choice& c : choices) *out += "*" + keyword + " " + c.keyword + "/" + c.text + ": \"" + c.code + "\"\n";
    *out += "*CloseUI: *" + keyword + "\n";
}

// Writes every list from MediaSizes, which must not be empty, so that each size has its page,
// imageable area and dimension entries under one name. The first size is the default in all of
// them.
void WritePageSizes(std::string* out) {
    const MediaSize& first = MediaSizes().front();
    struct Ui {
        const char* keyword;
        const char* text;
    };
    // PageSize and PageRegion need the same choices with the same code; one loop keeps the two
    // from differing.
    for (const auto& [keyword, text] : {Ui{"PageSize", "Media Size"}, Ui{"PageRegion", "Page Region"}}) {
        OpenUi(out, keyword, text, first.ppdName, 10);
        for (const MediaSize& size : MediaSizes()) {
            *out += std::string("*") + keyword + " " + size.ppdName + "/" + size.text + ": \"<</PageSize[" +
                    Points(size.widthPoints) + " " + Points(size.heightPoints) +
                    "]/ImagingBBox null>>setpagedevice\"\n";
        }
        *out += std::string("*CloseUI: *") + keyword + "\n";
    }
    *out += std::string("\n*DefaultImageableArea: ") + first.ppdName + "\n";
    for (const MediaSize& size : MediaSizes()) {
        // The box runs from the lower left to the upper right corner, measured from the sheet's
        // lower left. A sheet of 612 by 792 with margins of 9 gives "9 9 603 783".
        const double m = kHardwareMarginPoints;
        *out += std::string("*ImageableArea ") + size.ppdName + "/" + size.text + ": \"" + Points(m) + " " + Points(m) +
                " " + Points(size.widthPoints - m) + " " + Points(size.heightPoints - m) + "\"\n";
    }
    *out += std::string("*DefaultPaperDimension: ") + first.ppdName + "\n";
    for (const MediaSize& size : MediaSizes()) {
        *out += std::string("*PaperDimension ") + size.ppdName + "/" + size.text + ": \"" + Points(size.widthPoints) +
                " " + Points(size.heightPoints) + "\"\n";
    }
    // Any paper from one inch up to the largest listed, as PageSize=Custom.WxH.
    double maxWidth = 0;
    double maxHeight = 0;
    // Width and height are maximised separately and may come from different sizes: sheets of 600
    // by 900 and 700 by 800 would allow custom paper up to 700 by 900.
    for (const MediaSize& size : MediaSizes()) {
        maxWidth = std::max(maxWidth, size.widthPoints);
        maxHeight = std::max(maxHeight, size.heightPoints);
    }
    // The custom size code below finds width, height, two offsets and the orientation on the
    // stack, in the order of the parameter numbers. Its three pops drop the last three. Then "5 -2
    // roll" lifts width and height over the dictionary mark, the PageSize name and the array mark,
    // so they end up inside the brackets. Renumbering the parameters would break this.
    const std::string margin = Points(kHardwareMarginPoints);
    *out += "\n*VariablePaperSize: True\n";
    *out += "*MaxMediaWidth: \"" + Points(maxWidth) + "\"\n";
    *out += "*MaxMediaHeight: \"" + Points(maxHeight) + "\"\n";
    *out += "*HWMargins: " + margin + " " + margin + " " + margin + " " + margin + "\n";
    *out += "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n";
    *out += "*ParamCustomPageSize Width: 1 points 72 " + Points(maxWidth) + "\n";
    *out += "*ParamCustomPageSize Height: 2 points 72 " + Points(maxHeight) + "\n";
    *out += "*ParamCustomPageSize WidthOffset: 3 points 0 0\n";
    *out += "*ParamCustomPageSize HeightOffset: 4 points 0 0\n";
    *out += "*ParamCustomPageSize Orientation: 5 int 0 0\n";
}

// Pairs of choices of two mode options that no mode of the printer makes
// together, both ways round, so a dialog never offers them.
void WriteConstraints(std::string* out, const PackPrinter& printer) {
    // Holds every pair that some mode makes, such as "MediaType Glossy" with "Resolution
    // 720x360dpi". Both loops run over all options, so each pair is stored in either order and the
    // lookup below needs no sorting.
    std::set<std::pair<std::string, std::string>> together;
    for (const PrintModeChoice* mode : printer.modes) {
        for (ModeOption a : kModeOptions) {
            for (ModeOption b : kModeOptions) {
                together.insert({std::string(OptionKeyword(a)) + " " + ChoiceKeyword(*mode, a),
                                 std::string(OptionKeyword(b)) + " " + ChoiceKeyword(*mode, b)});
            }
        }
    }
    std::string constraints;
    for (ModeOption a : kModeOptions) {
        for (ModeOption b : kModeOptions) {
            // Two choices of one option never occur in the same mode, so without this skip they
            // would all be listed as conflicts, though PickOne already excludes them.
            if (a == b) continue;
            for (const Choice& ca : ModeChoices(printer, a)) {
                for (const Choice& cb : ModeChoices(printer, b)) {
                    const std::string left = std::string(OptionKeyword(a)) + " " + ca.keyword;
                    const std::string right = std::string(OptionKeyword(b)) + " " + cb.keyword;
                    // Only pairs are tested. With the modes 360/Plain/Dither, 360/Glossy/Diffusion
                    // and 720/Plain/Diffusion, the set 360, Plain, Diffusion passes every pair yet
                    // matches no mode; such a set is left to ChooseJobMode.
                    if (together.count({left, right}) == 0)
                        constraints += "*UIConstraints: *" + left + " *" + right + "\n";
                }
            }
        }
    }
    if (!constraints.empty()) *out += "\n" + constraints;
}

// One preset per colour mode and quality, naming every mode option, so
// CUPS can turn an IPP client's print-quality and print-color-mode into the
// choices of one mode.
void WritePresets(std::string* out, const PackPrinter& printer) {
    // Both arrays are indexed by the value of PrintQuality, so their order must follow the enum's.
    const char* kQualityNames[] = {"Draft", "Normal", "High"};
    const char* kQualityValues[] = {"low", "normal", "high"};
    std::string presets;
    for (bool colour : {true, false}) {
        for (PrintQuality quality : kPrintQualities) {
            const PrintModeChoice* mode = QualityMode(printer, colour, quality);
            // A printer without modes of that colour gets no such presets: the black-ink printer
            // has only Gray_ ones.
            if (mode == nullptr) continue;
            const auto q = static_cast<size_t>(quality);
            presets += std::string("*APPrinterPreset ") + (colour ? "Color_" : "Gray_") + kQualityNames[q] + "/" +
                       (colour ? "Color, " : "Grayscale, ") + kQualityNames[q] + ": \"";
            for (ModeOption option : kModeOptions) {
                presets += std::string("*") + OptionKeyword(option) + " " + ChoiceKeyword(*mode, option) + " ";
            }
            presets += std::string("com.apple.print.preset.quality ") + kQualityValues[q] +
                       " com.apple.print.preset.output-mode " + (colour ? "color" : "monochrome") + "\"\n";
        }
    }
    *out += "\n" + presets;
}

// The choices step by ten, while the custom entry takes any whole number within the limit. A
// custom 37 comes back as "Custom.37", the form ParseSettingValue unwraps.
void WriteSetting(std::string* out, const SettingOption& setting, int order) {
    OpenUi(out, setting.keyword, setting.text, "0", order);
    std::vector<Choice> choices;
    // Gives eleven choices, -50 to +50. The limit must stay a multiple of 10, or the steps would
    // miss the "0" named as the default: from -45 they would go from -5 to 5.
    for (int32_t v = -kSettingLimit; v <= kSettingLimit; v += 10) {
        const std::string keyword = std::to_string(v);
        // The plus sign is for display; the keyword stays "10", and zero gets no sign.
        choices.push_back({keyword, (v > 0 ? "+" : "") + keyword, ""});
    }
    WriteChoices(out, setting.keyword, choices);
    *out += "*Custom" + std::string(setting.keyword) + " True/Custom: \"\"\n";
    *out += "*ParamCustom" + std::string(setting.keyword) + " Value/Value: 1 int " + std::to_string(-kSettingLimit) +
            " " + std::to_string(kSettingLimit) + "\n";
}

}  // namespace

// Needs a printer with at least one mode, which PackPrinters ensures by making printers only from
// ink counts it met in a mode. The pack path must already be absolute and free of double quotes.
std::string WritePpd(const PackPrinter& printer, const PpdSettings& settings) {
    const bool colour = printer.inks != 1;
    const std::string shortName = printer.fileName.substr(0, printer.fileName.find('.'));
    // PCFileName is limited to eight characters before the extension: "S52BLACK" uses all eight,
    // "S526INK" seven.
    std::string pcName = printer.inks == 1 ? "S52BLACK" : "S52" + std::to_string(printer.inks) + "INK";
    std::string out;
    // A PPD is recognised by this keyword, so it has to stay the very first line.
    out += "*PPD-Adobe: \"4.3\"\n";
    out += "*% " + printer.model + ", written by sontra52 ppd from " +
           (settings.packPath.empty() ? std::string("the built-in pack") : settings.packPath) + "\n";
    out += "*FormatVersion: \"4.3\"\n";
    out += "*FileVersion: \"" + settings.version + "\"\n";
    out += "*LanguageVersion: English\n";
    out += "*LanguageEncoding: ISOLatin1\n";
    out += "*PCFileName: \"" + pcName + ".PPD\"\n";
    out += "*Manufacturer: \"Sontra52\"\n";
    out += "*Product: \"(" + printer.model + ")\"\n";
    out += "*ModelName: \"" + printer.model + "\"\n";
    out += "*ShortNickName: \"" + printer.model + "\"\n";
    out += "*NickName: \"" + printer.model + ", " + settings.version + "\"\n";
    out += "*PSVersion: \"(3010.000) 0\"\n";
    out += "*LanguageLevel: \"3\"\n";
    out += std::string("*ColorDevice: ") + (colour ? "True" : "False") + "\n";
    out += std::string("*DefaultColorSpace: ") + (colour ? "RGB" : "Gray") + "\n";
    out += "*FileSystem: False\n";
    out += "*Throughput: \"1\"\n";
    out += "*LandscapeOrientation: Plus90\n";
    out += "*TTRasterizer: Type42\n";
    out += "*cupsVersion: 2.4\n";
    out += "*cupsModelNumber: " + std::to_string(printer.inks) + "\n";
    // The filter prints each page once; the filters before it make the copies.
    out += "*cupsManualCopies: True\n";
    // The fields are the type the filter reads, the type it writes, its relative cost and the
    // program's name.
    out +=
        std::string("*cupsFilter2: \"application/vnd.cups-raster ") + kPlaneStreamType + " 0 " + kFilterName + "\"\n";
    // Keywords of this toolkit's own, telling the filter which printer the PPD describes. The pack
    // line appears only for a pack other than the built-in one.
    out += "*Sontra52Inks: \"" + std::to_string(printer.inks) + "\"\n";
    if (!settings.packPath.empty()) out += "*Sontra52Pack: \"" + settings.packPath + "\"\n";

    WritePageSizes(&out);
    // PackPrinters puts colour modes first, so a colour printer defaults to colour. Taking all
    // defaults from one mode also keeps them clear of the constraints.
    const PrintModeChoice& first = *printer.modes.front();
    // Page sizes use 10; the five mode options take 20 to 24 and the three settings 25 to 27.
    int order = 20;
    for (ModeOption option : kModeOptions) {
        OpenUi(&out, OptionKeyword(option), OptionText(option), ChoiceKeyword(first, option), order++);
        WriteChoices(&out, OptionKeyword(option), ModeChoices(printer, option));
    }
    for (const SettingOption& setting : kSettingOptions) WriteSetting(&out, setting, order++);
    WriteConstraints(&out, printer);
    WritePresets(&out, printer);

    out += "\n*DefaultFont: Courier\n";
    out += "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
    out += "*% End of " + shortName + ".ppd\n";
    return out;
}

}  // namespace sontra52::tools

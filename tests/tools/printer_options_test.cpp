// The print system's view of the built-in pack: every mode is reachable
// through the PPD's choices, the PPD's defaults give way to what a job asks
// for, conflicts are refused naming the options, and the PPD's constraints
// forbid exactly the combinations no mode serves.
#include "cups/printer_options.h"

#include <gtest/gtest.h>

#include <set>

#include "cups/ppd_writer.h"
#include "print/pack_option.h"

namespace sontra52::tools {
namespace {

// Builds the pack's modes into printers before a test runs, and models a job as a list with one
// entry for each option in kModeOptions. Defaults fills that list from the printer's first mode,
// Give overwrites single entries with what the job asks for, and the finished list goes to
// ChooseJobMode.
class PrinterOptions : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here makes gtest skip the test body, so the tests can take packModes_ as
        // loaded.
        ASSERT_TRUE(LoadPackModes("", &packModes_, &error)) << error;
        printers_ = PackPrinters(packModes_.modes);
    }
    // Looks a printer up by its ink count. An unknown count marks the test as failed but still has
    // to return a reference, so the first printer stands in and the caller runs on with it.
    const PackPrinter& Printer(int32_t inks) const {
        for (const PackPrinter& p : printers_) {
            if (p.inks == inks) return p;
        }
        ADD_FAILURE() << "no printer with " << inks << " inks";
        return printers_.front();
    }
    // The PPD defaults: the choices of the printer's first mode.
    static std::vector<JobChoice> Defaults(const PackPrinter& printer) {
        // The last field of a JobChoice is false here and true in Give: it tells a default, which
        // may be passed over, from a choice the job made, which may not.
        std::vector<JobChoice> choices;
        for (ModeOption option : kModeOptions) {
            choices.push_back({option, ChoiceKeyword(*printer.modes.front(), option), false});
        }
        return choices;
    }
    // Overwrites the entry in place and adds none, so the list keeps one entry per option. An
    // option that is not in the list is silently ignored, which is why callers start from
    // Defaults.
    static void Give(std::vector<JobChoice>* choices, ModeOption option, const std::string& keyword) {
        for (JobChoice& c : *choices) {
            // The flag becomes true even if the keyword equals the default: asking for the default
            // value still binds the choice.
            if (c.option == option) c = {option, keyword, true};
        }
    }

    // PackPrinter holds its modes as pointers, so the modes they were built from are kept beside
    // the printers for the whole test.
    PackModes packModes_;
    std::vector<PackPrinter> printers_;
};

TEST_F(PrinterOptions, ThreePrintersEachWithTheirInksAndGray) {
    // Fatal because the loop below indexes three printers. Their order, six inks, then four, then
    // one, is checked along with their number.
    ASSERT_EQ(printers_.size(), 3u);
    const int32_t inks[] = {6, 4, 1};
    for (size_t i = 0; i < 3; ++i) {
        const PackPrinter& p = printers_[i];
        EXPECT_EQ(p.inks, inks[i]);
        std::set<int32_t> modeInks;
        for (const PrintModeChoice* m : p.modes) modeInks.insert(m->inks);
        // A colour printer must offer one-ink modes next to its own, since it prints gray too. The
        // six-ink printer gives the set {1, 6}, the one-ink printer just {1}, and a four-ink mode
        // under the six-ink printer would fail here.
        EXPECT_EQ(modeInks, (p.inks == 1 ? std::set<int32_t>{1} : std::set<int32_t>{1, p.inks})) << p.model;
        EXPECT_EQ(p.modes.front()->inks, p.inks) << p.model;  // the default prints in colour
    }
}

TEST_F(PrinterOptions, EveryModeIsSelectedByItsChoices) {
    for (const PackPrinter& printer : printers_) {
        for (const PrintModeChoice* mode : printer.modes) {
            std::vector<JobChoice> choices = Defaults(printer);
            // With each option given, no default is left that could give way, so the choices alone
            // must lead to the mode. Two modes of a printer sharing the same keywords would fail
            // for one of them.
            for (ModeOption option : kModeOptions) Give(&choices, option, ChoiceKeyword(*mode, option));
            std::string error;
            const PrintModeChoice* chosen = ChooseJobMode(printer, choices, &error);
            ASSERT_NE(chosen, nullptr) << printer.model << " " << mode->name << ": " << error;
            EXPECT_EQ(chosen->name, mode->name) << printer.model;
        }
    }
}

TEST_F(PrinterOptions, DefaultsGiveWayToWhatTheJobAsks) {
    struct Case {
        int32_t inks;
        // What the job asks for on top of the defaults. The six-ink case with Glossy and Dither,
        // for example, replaces two entries, while 720 dpi and Standard stay from the first mode
        // and show up in the expected name.
        std::vector<std::pair<ModeOption, std::string>> given;
        const char* mode;  // null: refused
        // Looked at only for a refused job, where it is a part of the error text; accepted cases
        // leave it empty.
        const char* message;
    };
    using O = ModeOption;
    const Case cases[] = {
        {6, {}, "photo-6ink-diffusion-720-plain-standard", ""},
        {6, {{O::MediaType, "Glossy"}, {O::Halftone, "Dither"}}, "photo-6ink-dither-720-glossy-standard", ""},
        {6, {{O::Rendering, "Vivid"}, {O::Resolution, "1440x720dpi"}}, "photo-6ink-diffusion-1440x720-plain-vivid", ""},
        // Gray has only the Standard rendering: the default Vivid of the
        // four-ink printer is passed over, its TwoLevel default is kept.
        {4, {{O::ColorModel, "Gray"}}, "text-black-two-level-720-plain", ""},
        {4, {{O::ColorModel, "Gray"}, {O::Halftone, "Diffusion"}}, "gray-black-diffusion-720-plain", ""},
        {1, {{O::Halftone, "TwoLevel"}, {O::Resolution, "360dpi"}}, "text-black-two-level-360-plain", ""},
        {4,
         {{O::ColorModel, "RGB"}, {O::Halftone, "Diffusion"}},
         nullptr,
         "the Sontra52 Four-Ink has no print mode for ColorModel=RGB, Sontra52Halftone=Diffusion"},
        {6, {{O::Resolution, "600dpi"}}, nullptr, "no print mode for Resolution=600dpi"},
        {1, {{O::ColorModel, "RGB"}}, nullptr, "no print mode for ColorModel=RGB"},
        // Choices in any case, as CUPS marks them.
        {6,
         {{O::MediaType, "glossy"}, {O::Halftone, "DITHER"}, {O::Resolution, "360DPI"}},
         "photo-6ink-dither-360-glossy-standard",
         ""},
        {6, {{O::MediaType, "Matte"}}, nullptr, "no print mode for MediaType=Matte"},
    };
    for (const Case& c : cases) {
        const PackPrinter& printer = Printer(c.inks);
        std::vector<JobChoice> choices = Defaults(printer);
        for (const auto& [option, keyword] : c.given) Give(&choices, option, keyword);
        std::string error;
        const PrintModeChoice* chosen = ChooseJobMode(printer, choices, &error);
        if (c.mode == nullptr) {
            // The streamed text is evaluated only when the check fails, and then chosen is not
            // null, so the name can be read.
            EXPECT_EQ(chosen, nullptr) << chosen->name;
            // A substring search, so a case can leave out the printer's name and give just the
            // options the refusal must list.
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        } else {
            ASSERT_NE(chosen, nullptr) << error;
            EXPECT_EQ(chosen->name, c.mode);
        }
    }
}

TEST_F(PrinterOptions, PrintQualitiesPickCoarserAndFinerModesOfTheUsualKind) {
    struct Case {
        int32_t inks;
        // Asks for colour or gray output, not for a kind of printer: the six-ink printer appears
        // with both values, and with false it must pick a one-ink mode.
        bool colour;
        const char* draft;
        const char* normal;
        const char* high;
    };
    const Case cases[] = {
        {6, true, "photo-6ink-dither-360-plain-standard", "photo-6ink-diffusion-720-plain-standard",
         "photo-6ink-diffusion-2880x1440-plain-standard"},
        {6, false, "gray-black-dither-360-plain", "gray-black-diffusion-720-plain",
         "gray-black-diffusion-2880x1440-plain"},
        // Four inks in colour: two-level dithering is all there is, Vivid the only rendering.
        {4, true, "color-4ink-two-level-360-plain", "color-4ink-two-level-720-plain",
         "color-4ink-two-level-2880x1440-plain"},
        {1, false, "gray-black-dither-360-plain", "gray-black-diffusion-720-plain",
         "gray-black-diffusion-2880x1440-plain"},
    };
    for (const Case& c : cases) {
        const PackPrinter& printer = Printer(c.inks);
        // Indexed by the value of PrintQuality below, so the order here must stay that of the
        // enumerators: draft, normal, high.
        const char* expected[] = {c.draft, c.normal, c.high};
        for (PrintQuality quality : kPrintQualities) {
            const PrintModeChoice* mode = QualityMode(printer, c.colour, quality);
            ASSERT_NE(mode, nullptr) << printer.model;
            EXPECT_EQ(mode->name, expected[static_cast<size_t>(quality)]) << printer.model;
        }
    }
    // Colour on the one-ink printer gives null, not a gray mode in its place.
    EXPECT_EQ(QualityMode(Printer(1), true, PrintQuality::Normal), nullptr);
}

// CUPS applies a preset's options as they stand, so each must name one mode.
TEST_F(PrinterOptions, EveryPresetOfThePpdSelectsItsQualityMode) {
    for (const PackPrinter& printer : printers_) {
        const std::string ppd = WritePpd(printer, PpdSettings{"1.0", ""});
        int presets = 0;
        // Walks the preset lines by searching on from one character past the last hit. The space
        // after the keyword keeps longer keywords with the same beginning from matching.
        for (size_t at = ppd.find("*APPrinterPreset "); at != std::string::npos;
             at = ppd.find("*APPrinterPreset ", at + 1)) {
            ++presets;
            // The selectors and options of a preset are all read from this one line, so a preset
            // that WritePpd spread over several lines would fail the option search below.
            const std::string line = ppd.substr(at, ppd.find('\n', at) - at);
            // The closing quote is part of the search, so the output mode must end in the word
            // color and a longer value does not count as colour.
            const bool colour = line.find("output-mode color\"") != std::string::npos;
            // A line with neither low nor high is taken as Normal. The comparison with QualityMode
            // at the end of the loop then shows whether that was right.
            const PrintQuality quality = line.find("quality low") != std::string::npos    ? PrintQuality::Draft
                                         : line.find("quality high") != std::string::npos ? PrintQuality::High
                                                                                          : PrintQuality::Normal;
            std::vector<JobChoice> choices;
            for (ModeOption option : kModeOptions) {
                const std::string key = std::string("*") + OptionKeyword(option) + " ";
                const size_t from = line.find(key);
                ASSERT_NE(from, std::string::npos) << line;
                const size_t start = from + key.size();
                // The value runs to the next space, or to the end of the line if none follows. It
                // is marked as given, so the preset has to name a mode exactly, with no default
                // passed over to make it fit.
                choices.push_back({option, line.substr(start, line.find(' ', start) - start), true});
            }
            std::string error;
            const PrintModeChoice* chosen = ChooseJobMode(printer, choices, &error);
            ASSERT_NE(chosen, nullptr) << line << ": " << error;
            // Compares pointers, so both ways must lead to the same entry of the printer, not just
            // to equal settings.
            EXPECT_EQ(chosen, QualityMode(printer, colour, quality)) << line;
        }
        // Three qualities in gray, and the same three again in colour where the printer has it: 3
        // or 2 x 3 = 6. The count also catches a PPD without presets, for which the loop above
        // would check nothing.
        EXPECT_EQ(presets, printer.inks == 1 ? 3 : 6) << printer.model;
    }
}

TEST(PrinterSettings, ValuesFromTheMenuAndCustomValues) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Accepts a whole number with an optional sign, bare or after "Custom.", up to 50 either way:
    // -50 passes and 51 does not. A prefix without a number is refused like an empty text.
    const Case cases[] = {{"0", true, 0},          {"-50", true, -50},      {"+20", true, 20},
                          {"Custom.17", true, 17}, {"Custom.-3", true, -3}, {"51", false, 0},
                          {"Custom.", false, 0},   {"ten", false, 0},       {"", false, 0}};
    for (const Case& c : cases) {
        // Lies outside the accepted range, so a call that reports success without storing a value
        // fails the comparison below.
        int32_t value = 99;
        EXPECT_EQ(ParseSettingValue(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Every pair of choices is either constrained in the PPD or made together by
// some mode, never both; the default choices are never constrained.
TEST_F(PrinterOptions, ConstraintsForbidExactlyTheCombinationsNoModeMakes) {
    for (const PackPrinter& printer : printers_) {
        const std::string ppd = WritePpd(printer, PpdSettings{"1.0", ""});
        // Goes through both orders of a pair, so the PPD must hold a constraint from a to b and
        // another from b to a.
        for (ModeOption a : kModeOptions) {
            for (ModeOption b : kModeOptions) {
                if (a == b) continue;
                // Choices are collected from this printer's modes alone; a keyword that just
                // another printer uses needs no constraint here.
                std::set<std::string> choicesA, choicesB;
                for (const PrintModeChoice* m : printer.modes) {
                    choicesA.insert(ChoiceKeyword(*m, a));
                    choicesB.insert(ChoiceKeyword(*m, b));
                }
                for (const std::string& ca : choicesA) {
                    for (const std::string& cb : choicesB) {
                        // True once a single mode makes both choices. On the four-ink printer RGB
                        // comes from two-level modes and Diffusion from gray ones, so no mode has
                        // both and the PPD must forbid the pair.
                        bool together = false;
                        for (const PrintModeChoice* m : printer.modes) {
                            together |= ChoiceKeyword(*m, a) == ca && ChoiceKeyword(*m, b) == cb;
                        }
                        // Ends in a newline so that a longer keyword beginning with cb cannot pass
                        // for this one.
                        const std::string line = std::string("*UIConstraints: *") + OptionKeyword(a) + " " + ca + " *" +
                                                 OptionKeyword(b) + " " + cb + "\n";
                        EXPECT_EQ(ppd.find(line) != std::string::npos, !together) << printer.model << ": " << line;
                    }
                }
            }
        }
        // The first mode makes its own choices together, so the loops above have already shown
        // them free of constraints. What remains is that the PPD names exactly these as defaults,
        // the same ones Defaults builds.
        for (ModeOption option : kModeOptions) {
            const std::string line = std::string("*Default") + OptionKeyword(option) + ": " +
                                     ChoiceKeyword(*printer.modes.front(), option) + "\n";
            EXPECT_NE(ppd.find(line), std::string::npos) << printer.model << ": " << line;
        }
    }
}

TEST_F(PrinterOptions, ThePpdNamesTheFilterInksPackAndPaperSizes) {
    // Sizes are in points, 72 to the inch, rounded to whole ones: 210 mm is 595.3 and becomes 595,
    // 297 mm is 841.9 and becomes 842. The imageable area of 4x6 leaves 9 points at each edge, so
    // 288 x 432 gives 9 9 279 423.
    const std::string ppd = WritePpd(Printer(4), PpdSettings{"1.0", "/opt/packs/studio.pack"});
    for (const char* line : {
             "*cupsFilter2: \"application/vnd.cups-raster application/vnd.sontra52-planes 0 rastertosontra52\"\n",
             "*Sontra52Inks: \"4\"\n",
             "*Sontra52Pack: \"/opt/packs/studio.pack\"\n",
             "*PageSize A4/A4 (210 x 297 mm): \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n",
             "*PageSize Letter/US Letter (8.5 x 11 in): \"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"\n",
             "*PaperDimension 4x6/Photo 4 x 6 in: \"288 432\"\n",
             "*ImageableArea 4x6/Photo 4 x 6 in: \"9 9 279 423\"\n",
             "*PaperDimension 100x150mm/Photo 10 x 15 cm: \"283 425\"\n",
             "*Resolution 1440x720dpi/1440x720 dpi: \"<</HWResolution[1440 720]>>setpagedevice\"\n",
             "*ColorModel Gray/Grayscale: \"<</cupsColorSpace 0/cupsColorOrder 0/cupsBitsPerColor 8>>setpagedevice\"\n",
             "*ParamCustomSontra52Saturation Value/Value: 1 int -50 50\n",
             "*VariablePaperSize: True\n",
             "*MaxMediaWidth: \"842\"\n",  // A3, the largest listed
             "*MaxMediaHeight: \"1191\"\n",
             "*ParamCustomPageSize Width: 1 points 72 842\n",
         }) {
        // The expected texts include their line ends, so a line with anything appended to it does
        // not match.
        EXPECT_NE(ppd.find(line), std::string::npos) << line;
    }
    // Searches for the bare keyword, so a mention of it anywhere in the PPD would fail.
    EXPECT_EQ(WritePpd(Printer(4), PpdSettings{"1.0", ""}).find("Sontra52Pack"), std::string::npos);
}

}  // namespace
}  // namespace sontra52::tools

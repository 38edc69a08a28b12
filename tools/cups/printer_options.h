// The print system's view of a pack: one printer per ink set, and the PPD
// options whose choices pick a print mode. The PPD writer lists the choices,
// the raster filter maps a job's choices back to a mode; both use the
// keywords made here, so they cannot drift apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "print/print_modes.h"

namespace sontra52::tools {

// The options that select a mode. Where the PPD's defaults conflict with each
// other or with the job, an earlier option's default wins over a later one's.
enum class ModeOption { ColorModel, Resolution, MediaType, Halftone, Rendering };
inline constexpr std::array kModeOptions = {ModeOption::ColorModel, ModeOption::Resolution, ModeOption::MediaType,
                                            ModeOption::Halftone, ModeOption::Rendering};

// The PPD main keyword: "ColorModel", "Resolution", "MediaType",
// "Sontra52Halftone", "Sontra52Rendering".
const char* OptionKeyword(ModeOption option);
// The option's text in a printing dialog.
const char* OptionText(ModeOption option);
// The choice a mode makes for an option: "RGB" or "Gray", "720x360dpi",
// "Glossy", "Diffusion", "Vivid".
std::string ChoiceKeyword(const PrintModeChoice& mode, ModeOption option);
// The ColorModel keyword for a colour or a gray raster.
inline constexpr const char* kColourChoice = "RGB";
inline constexpr const char* kGrayChoice = "Gray";

// Colour settings the PPD offers as options of their own: -50 .. 50.
struct SettingOption {
    const char* keyword;  // "Sontra52Brightness", ...
    const char* text;
    int32_t ColorSettings::*field;
};
inline constexpr std::array kSettingOptions = {
    SettingOption{"Sontra52Brightness", "Brightness", &ColorSettings::brightness},
    SettingOption{"Sontra52Contrast", "Contrast", &ColorSettings::contrast},
    SettingOption{"Sontra52Saturation", "Saturation", &ColorSettings::saturation},
};
inline constexpr int32_t kSettingLimit = 50;
// "10", "+10", "-10" or "Custom.10" within -50 .. 50.
bool ParseSettingValue(const std::string& text, int32_t* value);

struct PackPrinter {
    int32_t inks = 0;                           // 1, 4 or 6
    std::string model;                          // "Sontra52 Six-Ink"
    std::string fileName;                       // "sontra52-6ink.ppd"
    std::vector<const PrintModeChoice*> modes;  // its colour modes, then the gray ones, in pack order
};

// One printer per ink count of the pack's modes, most inks first. Colour
// printers also print gray with the black-ink modes.
std::vector<PackPrinter> PackPrinters(const std::vector<PrintModeChoice>& modes);

// IPP print-quality. The PPD offers one preset of mode options per quality
// and colour mode, which CUPS applies to jobs that ask for a quality and do
// not set those options themselves.
enum class PrintQuality { Draft, Normal, High };
inline constexpr std::array kPrintQualities = {PrintQuality::Draft, PrintQuality::Normal, PrintQuality::High};

// The mode a quality picks on the printer, in colour or in gray: the fewest
// dots (dithered where it can) for Draft, the printer's default for Normal,
// the most dots (error diffusion where it can) for High; all on the default
// medium and rendering where the printer has them. Null when the printer
// has no mode of that colour.
const PrintModeChoice* QualityMode(const PackPrinter& printer, bool colour, PrintQuality quality);

// A job's choice for one option: given by the job (or fixed by the raster),
// or only the PPD's default.
struct JobChoice {
    ModeOption option;
    std::string keyword;
    bool given = false;
};

// The first mode of the printer that fits every given choice and, in option
// order, each default that still leaves a mode (a default that would leave
// none is passed over). Null with *error naming the given choices when
// no mode fits them.
const PrintModeChoice* ChooseJobMode(const PackPrinter& printer, const std::vector<JobChoice>& choices,
                                     std::string* error);

}  // namespace sontra52::tools

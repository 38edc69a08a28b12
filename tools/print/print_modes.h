// The print modes a pack offers, derived from its profile index: each record
// serves the halftone methods, ink sets and sources its colour table and
// names allow, and each such combination gets a name such as
// "photo-6ink-diffusion-1440x720" or "text-black-two-level-720".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/profile_index_text.h"
#include "common/session.h"
#include "pack/pack.h"
#include "sontra52.h"

namespace sontra52::tools {

enum class HalftoneKind { Dither, Diffusion, TwoLevel };

struct PrintModeChoice {
    std::string name;
    ProfileRecord record;  // the profile record colour matching will pick
    HalftoneKind method = HalftoneKind::Dither;
    int32_t inks = 1;          // planes: 1, 4 or 6
    int32_t channels = 0;      // bytes per node of the record's colour table
    int32_t dotClass = 0;      // the colour table's densityLow: 250, 350, 500
    PrintMode mode{};          // lineWidth 0 until a page is known
    ColorSettings settings{};  // enhancements 0, resources null
};

// Method positions of the profile index's first list (the library reads
// halftoneMethod 0 as 3 there).
inline constexpr int32_t kIndexMethodDiffusion = 1;
inline constexpr int32_t kIndexMethodDither = 3;
// The ink set the toolkit uses for colour output. 3 is the fixed four-ink
// set that two-level dithering refuses; any other non-zero value is the
// general colour set, tuned by the table's dot-size class.
inline constexpr int32_t kColourInkSet = 4;

// Every mode of the pack in a stable order (most inks first, then diffusion,
// dither, two-level, then resolution and medium); false with *error when the
// profile index is missing or unreadable.
bool ListPrintModes(const Pack& pack, std::vector<PrintModeChoice>* modes, std::string* error);

// Names are compared without regard to case.
struct ModeFilter {
    std::string name;         // a mode name, or empty
    int32_t method = -1;      // a HalftoneKind, or -1 for any
    int32_t inks = 0;         // 1, 4, 6 or 0 for any
    int32_t xResolution = 0;  // 0 for any
    int32_t yResolution = 0;
    std::string medium;  // or empty
};

// The first mode that passes the filter. Otherwise *error names the option
// that ruled the last modes out, the values the pack has for it there, and
// at most three of the nearest modes.
const PrintModeChoice* ChooseMode(const std::vector<PrintModeChoice>& modes, const ModeFilter& filter,
                                  std::string* error);

// One mode per engine set-up (inks, method, and 1440 x 720 or not for error
// diffusion), the first of each in the order of ListPrintModes: what demo
// and bench run.
std::vector<const PrintModeChoice*> EngineModes(const std::vector<PrintModeChoice>& modes);

// What a session of `mode` on lines of `lineWidth` pixels starts from.
inline SessionOptions SessionOptionsFor(const PrintModeChoice& mode, int32_t lineWidth) {
    SessionOptions options;
    options.settings = mode.settings;
    options.mode = mode.mode;
    options.mode.lineWidth = lineWidth;
    return options;
}

const char* MethodName(HalftoneKind method);  // "dither", "diffusion", "two-level"
bool ParseMethodName(const std::string& text, HalftoneKind* method);
// "720" for equal resolutions, else "1440x720".
std::string ResolutionName(int32_t x, int32_t y);

// Plane names in the engines' plane order: black; cyan, magenta, yellow,
// black; and light-cyan, light-magenta behind those for six inks.
const std::vector<std::string>& InkNames(int32_t planes);

}  // namespace sontra52::tools

// Paper sizes by their PWG self-describing names, the PPD keywords and the
// short names people type. The print command's --page and the PPD writer
// both read this one table.
#pragma once

#include <span>
#include <string_view>

namespace sontra52::tools {

struct MediaSize {
    const char* pwgName;  // "iso_a4_210x297mm"
    const char* ppdName;  // the PPD PageSize keyword: "A4", "Letter", "4x6"
    const char* aliases;  // further names, space-separated: "a4"
    double widthMm;       // portrait: width <= height
    double heightMm;
};

inline constexpr double kMmPerInch = 25.4;
inline constexpr double kPointsPerInch = 72.0;

std::span<const MediaSize> MediaSizes();

// The table entry named `name` (its PWG name, PPD keyword or an alias),
// without regard to case; null for anything else.
const MediaSize* FindMediaSize(std::string_view name);

// A size written out: "WxH" followed by mm, cm or in ("100x150mm",
// "8.5x11in"), alone or as the last part of a PWG name
// ("custom_card_90x50mm"). Both sides above 0 and at most 5 m.
bool ParseMediaDimensions(std::string_view text, double* widthMm, double* heightMm);

// A plain decimal number such as "8.5" or ".25": digits first, nothing after.
bool ParseDecimal(std::string_view text, double* value);

// FindMediaSize, else ParseMediaDimensions.
bool LookUpMedia(std::string_view name, double* widthMm, double* heightMm);

}  // namespace sontra52::tools

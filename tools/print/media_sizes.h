// The paper sizes the toolkit and the print system know: one table with the
// PWG self-describing name, the PPD keyword, the short names people type,
// and the size in PostScript points (1/72 inch).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sontra52::tools {

struct MediaSize {
    const char* pwgName;  // e.g. "iso_a4_210x297mm"
    const char* ppdName;  // the PageSize keyword of a PPD, e.g. "A4"
    const char* text;     // shown in menus, e.g. "A4 (210 x 297 mm)"
    const char* aliases;  // other accepted names, separated by spaces, e.g. "a4"
    double widthPoints;
    double heightPoints;
};

// Every size, the usual choices first.
std::span<const MediaSize> MediaSizes();

// By PWG name, PPD keyword or alias, without regard to case; null when unknown.
const MediaSize* FindMediaSize(std::string_view name);

// The names FindMediaSize takes, for messages: "a4, letter, legal, ...".
std::string MediaSizeNames();

}  // namespace sontra52::tools

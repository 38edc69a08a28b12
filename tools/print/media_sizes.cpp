#include "print/media_sizes.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace sontra52::tools {
namespace {

constexpr double In(double inches) { return inches * kMmPerInch; }

// Portrait sizes; the PWG names carry the dimensions in their own unit.
constexpr MediaSize kMediaSizes[] = {
    {"iso_a3_297x420mm", "A3", "a3", 297, 420},
    {"iso_a4_210x297mm", "A4", "a4", 210, 297},
    {"iso_a5_148x210mm", "A5", "a5", 148, 210},
    {"iso_a6_105x148mm", "A6", "a6", 105, 148},
    {"iso_b5_176x250mm", "ISOB5", "b5", 176, 250},
    {"na_letter_8.5x11in", "Letter", "letter us-letter", In(8.5), In(11)},
    {"na_legal_8.5x14in", "Legal", "legal us-legal", In(8.5), In(14)},
    {"na_ledger_11x17in", "Tabloid", "tabloid ledger 11x17", In(11), In(17)},
    {"na_executive_7.25x10.5in", "Executive", "executive", In(7.25), In(10.5)},
    {"na_index-4x6_4x6in", "4x6", "4x6 photo-4x6", In(4), In(6)},
    {"na_5x7_5x7in", "5x7", "5x7 photo-5x7", In(5), In(7)},
    {"na_govt-letter_8x10in", "8x10", "8x10 photo-8x10", In(8), In(10)},
    {"om_small-photo_100x150mm", "10x15cm", "10x15cm 10x15", 100, 150},
    {"om_medium-photo_130x180mm", "13x18cm", "13x18cm 13x18", 130, 180},
    {"jpn_hagaki_100x148mm", "Postcard", "postcard hagaki", 100, 148},
    {"na_number-10_4.125x9.5in", "Env10", "env10 envelope-10", In(4.125), In(9.5)},
    {"iso_dl_110x220mm", "EnvDL", "dl envelope-dl", 110, 220},
};

constexpr double kMaxMediaMm = 5000;

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool HasWord(std::string_view words, std::string_view name) {
    while (!words.empty()) {
        const size_t space = words.find(' ');
        if (EqualNoCase(words.substr(0, space), name)) return true;
        if (space == std::string_view::npos) break;
        words.remove_prefix(space + 1);
    }
    return false;
}

}  // namespace

bool ParseDecimal(std::string_view text, double* value) {
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
    const std::string copy(text);
    char* end = nullptr;
    *value = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && std::isfinite(*value);
}

std::span<const MediaSize> MediaSizes() { return kMediaSizes; }

const MediaSize* FindMediaSize(std::string_view name) {
    for (const MediaSize& size : kMediaSizes) {
        if (EqualNoCase(size.pwgName, name) || EqualNoCase(size.ppdName, name) || HasWord(size.aliases, name)) {
            return &size;
        }
    }
    return nullptr;
}

bool ParseMediaDimensions(std::string_view text, double* widthMm, double* heightMm) {
    const size_t underscore = text.rfind('_');
    if (underscore != std::string_view::npos) text.remove_prefix(underscore + 1);
    double unit = 0;
    for (const auto& [suffix, mm] :
         {std::pair<std::string_view, double>{"mm", 1.0}, {"cm", 10.0}, {"in", kMmPerInch}}) {
        if (text.size() > suffix.size() && EqualNoCase(text.substr(text.size() - suffix.size()), suffix)) {
            unit = mm;
            text.remove_suffix(suffix.size());
            break;
        }
    }
    const size_t x = text.find_first_of("xX");
    double width = 0;
    double height = 0;
    if (unit == 0 || x == std::string_view::npos || !ParseDecimal(text.substr(0, x), &width) ||
        !ParseDecimal(text.substr(x + 1), &height)) {
        return false;
    }
    width *= unit;
    height *= unit;
    if (!(width > 0 && height > 0 && width <= kMaxMediaMm && height <= kMaxMediaMm)) return false;
    *widthMm = width;
    *heightMm = height;
    return true;
}

bool LookUpMedia(std::string_view name, double* widthMm, double* heightMm) {
    if (const MediaSize* size = FindMediaSize(name)) {
        *widthMm = size->widthMm;
        *heightMm = size->heightMm;
        return true;
    }
    return ParseMediaDimensions(name, widthMm, heightMm);
}

}  // namespace sontra52::tools

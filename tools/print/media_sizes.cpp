/*
 * Holds a fixed table of paper sizes and looks names up in it by a linear search that ignores
 * case. Since the table is constant, the pointers and the span handed out stay valid for the whole
 * run.
 */
#include "print/media_sizes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sontra52::tools {
namespace {

// 25.4 mm is 72 points, so 210 mm becomes about 595.28.
constexpr double Mm(double mm) { return mm * 72.0 / 25.4; }
constexpr double In(double inches) { return inches * 72.0; }

// PPD keywords follow the names CUPS and the PPD conventions use, so a
// driver's page sizes line up with what IPP clients ask for.
constexpr std::array kSizes = {
    MediaSize{"iso_a4_210x297mm", "A4", "A4 (210 x 297 mm)", "a4", Mm(210), Mm(297)},
    MediaSize{"na_letter_8.5x11in", "Letter", "US Letter (8.5 x 11 in)", "letter", In(8.5), In(11)},
    MediaSize{"na_legal_8.5x14in", "Legal", "US Legal (8.5 x 14 in)", "legal", In(8.5), In(14)},
    MediaSize{"iso_a3_297x420mm", "A3", "A3 (297 x 420 mm)", "a3", Mm(297), Mm(420)},
    MediaSize{"iso_a5_148x210mm", "A5", "A5 (148 x 210 mm)", "a5", Mm(148), Mm(210)},
    MediaSize{"iso_a6_105x148mm", "A6", "A6 (105 x 148 mm)", "a6", Mm(105), Mm(148)},
    MediaSize{"na_index-4x6_4x6in", "4x6", "Photo 4 x 6 in", "4x6 index-4x6", In(4), In(6)},
    MediaSize{"na_5x7_5x7in", "5x7", "Photo 5 x 7 in", "5x7", In(5), In(7)},
    MediaSize{"na_govt-letter_8x10in", "8x10", "Photo 8 x 10 in", "8x10", In(8), In(10)},
    MediaSize{"om_small-photo_100x150mm", "100x150mm", "Photo 10 x 15 cm", "10x15cm 100x150mm", Mm(100), Mm(150)},
};

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, which a plain char can
               // hold, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool HasAlias(const MediaSize& size, std::string_view name) {
    std::string_view aliases = size.aliases;
    while (!aliases.empty()) {
        // The last alias has no space after it, so find returns npos and min turns that into the
        // remaining length. For "4x6 index-4x6" the first pass compares "4x6" and drops four
        // characters; the second compares "index-4x6" and empties the view.
        const size_t end = std::min(aliases.find(' '), aliases.size());
        if (SameName(aliases.substr(0, end), name)) return true;
        aliases.remove_prefix(std::min(end + 1, aliases.size()));
    }
    return false;
}

}  // namespace

std::span<const MediaSize> MediaSizes() { return kSizes; }

const MediaSize* FindMediaSize(std::string_view name) {
    for (const MediaSize& size : kSizes) {
        // Names are compared whole, so "a" does not find A4, and an empty name finds nothing.
        if (SameName(size.pwgName, name) || SameName(size.ppdName, name) || HasAlias(size, name)) return &size;
    }
    return nullptr;
}

std::string MediaSizeNames() {
    std::string names;
    for (const MediaSize& size : kSizes) {
        const std::string_view aliases = size.aliases;
        // Takes the first alias of each size, which therefore should be the name users are best
        // shown. Without a space, find gives npos and substr takes the whole list.
        names += (names.empty() ? "" : ", ") + std::string(aliases.substr(0, aliases.find(' ')));
    }
    return names;
}

}  // namespace sontra52::tools

// The paper-size table: every name people and CUPS use finds its size,
// without regard to case, and the sizes are the papers' own.
#include "print/media_sizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace sontra52::tools {
namespace {

// Checks the size lookup from both ends. The first test feeds in chosen names and compares the
// entry that comes back; the second walks the whole table and feeds each entry's own names back
// in. Expected sizes are in millimetres, while the table holds points.
TEST(MediaSizes, NamesFindTheirPaper) {
    struct Case {
        const char* name;
        const char* pwgName;
        double widthMm;
        double heightMm;
    };
    const Case cases[] = {
        {"a4", "iso_a4_210x297mm", 210, 297},
        {"A4", "iso_a4_210x297mm", 210, 297},
        {"iso_a4_210x297mm", "iso_a4_210x297mm", 210, 297},
        {"Letter", "na_letter_8.5x11in", 215.9, 279.4},
        {"legal", "na_legal_8.5x14in", 215.9, 355.6},
        {"a3", "iso_a3_297x420mm", 297, 420},
        {"A5", "iso_a5_148x210mm", 148, 210},
        {"4x6", "na_index-4x6_4x6in", 101.6, 152.4},
        {"5X7", "na_5x7_5x7in", 127, 177.8},
        {"10x15cm", "om_small-photo_100x150mm", 100, 150},
        {"NA_INDEX-4X6_4X6IN", "na_index-4x6_4x6in", 101.6, 152.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaSize* size = FindMediaSize(c.name);
        ASSERT_NE(size, nullptr);
        EXPECT_STREQ(size->pwgName, c.pwgName);
        // 72 points make 25.4 mm, so 612 points give 215.9. The tolerance rejects sizes rounded to
        // whole points: 595 for A4 would give 209.90, not 210.
        EXPECT_NEAR(size->widthPoints * 25.4 / 72, c.widthMm, 0.01);
        EXPECT_NEAR(size->heightPoints * 25.4 / 72, c.heightMm, 0.01);
    }
    for (const char* unknown : {"", "a", "a44", "letter2", "4x"}) EXPECT_EQ(FindMediaSize(unknown), nullptr) << unknown;
}

TEST(MediaSizes, NoNameStandsForTwoSizes) {
    for (const MediaSize& size : MediaSizes()) {
        std::string all = std::string(size.pwgName) + " " + size.ppdName + " " + size.aliases;
        for (size_t at = 0; at < all.size();) {
            // The last name has no space after it: find returns npos, and min turns that into the
            // end of the string.
            const size_t end = std::min(all.find(' ', at), all.size());
            std::string name = all.substr(at, end - at);
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // Compares addresses, so the lookup must return the table's own entry, not an equal
            // one.
            if (FindMediaSize(name) != &size) ADD_FAILURE() << name << " finds another size";
            at = end + 1;
        }
    }
    EXPECT_EQ(MediaSizeNames().substr(0, 14), "a4, letter, le");
}

}  // namespace
}  // namespace sontra52::tools

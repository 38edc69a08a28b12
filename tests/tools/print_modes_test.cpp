// Choosing a print mode: names in any case, a no-match message that names
// the option that ruled the modes out and lists only the nearest few, and a
// ranking that takes any resolution a profile record may name.
#include "print/print_modes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pack/pack.h"

namespace sontra52::tools {
namespace {

class ChooseModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes_, &error)) << error;
    }
    std::vector<PrintModeChoice> modes_;
};

ModeFilter Filter(const char* name, int32_t inks, int32_t method, int32_t x, int32_t y, const char* medium) {
    ModeFilter filter;
    filter.name = name;
    filter.inks = inks;
    filter.method = method;
    filter.xResolution = x;
    filter.yResolution = y;
    filter.medium = medium;
    return filter;
}

constexpr int32_t kDiffusion = static_cast<int32_t>(HalftoneKind::Diffusion);

TEST_F(ChooseModeTest, NamesAndMediaMatchInAnyCase) {
    std::string error;
    const PrintModeChoice& first = modes_.front();
    std::string upper = first.name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(ChooseMode(modes_, Filter(upper.c_str(), 0, -1, 0, 0, ""), &error), &first) << error;
    const PrintModeChoice* glossy = ChooseMode(modes_, Filter("", 6, -1, 0, 0, "GLOSSY"), &error);
    ASSERT_NE(glossy, nullptr) << error;
    EXPECT_EQ(glossy->record.mediumName, "Glossy");
    HalftoneKind method;
    ASSERT_TRUE(ParseMethodName("Diffusion", &method));
    EXPECT_EQ(method, HalftoneKind::Diffusion);
}

TEST_F(ChooseModeTest, NoMatchNamesTheOptionAndOnlyTheNearestModes) {
    struct Case {
        const char* what;
        ModeFilter filter;
        std::string message;  // the start of the error
        std::string nearest;  // the first mode listed
    };
    const Case cases[] = {
        {"unknown medium", Filter("", 0, -1, 0, 0, "Matte"),
         "no print mode of the pack fits --media Matte; --media can be Plain, Glossy; nearest: ", "photo-6ink-"},
        {"unknown resolution", Filter("", 0, -1, 1200, 1200, ""),
         "no print mode of the pack fits --resolution 1200; --resolution can be 1440x720, 720, ",
         "photo-6ink-diffusion-1440x720-"},
        {"method the inks do not offer", Filter("", 4, kDiffusion, 0, 0, ""),
         "no print mode of the pack fits --method diffusion together with --inks 4; --method can be two-level; ",
         "color-4ink-two-level-720"},
        {"misspelt name", Filter("photo-6ink-diffusion-720-plain-standrd", 0, -1, 0, 0, ""),
         "unknown print mode 'photo-6ink-diffusion-720-plain-standrd'; nearest: ",
         "photo-6ink-diffusion-720-plain-standard"},
        {"medium after the others", Filter("", 6, kDiffusion, 720, 360, "matte"),
         "no print mode of the pack fits --media matte together with --inks 6 --method diffusion --resolution 720x360;",
         "photo-6ink-diffusion-720x360-plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(ChooseMode(modes_, c.filter, &error), nullptr);
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        const size_t at = error.find("; nearest: ");
        ASSERT_NE(at, std::string::npos) << error;
        const std::string nearest = error.substr(at + 11);
        EXPECT_EQ(nearest.rfind(c.nearest, 0), 0u) << nearest;
        EXPECT_EQ(std::count(nearest.begin(), nearest.end(), ','), 2) << nearest;  // three names, not eighty
        EXPECT_LT(error.size(), 400u);
    }
}

// A record far beyond any printer (Y = 1,500,000,000) once overflowed the
// ranking's 2 x Y; the sanitizer build stops on that. The list keeps its
// order and the records become modes of their own.
TEST(PrintModes, RecordsWithHugeResolutionsAreRankedWithoutOverflow) {
    Pack pack = DefaultPack();
    PackBlock* index = nullptr;
    for (PackBlock& block : pack.blocks) {
        if (block.space == BlockSpace::Requested && block.id == 0) index = &block;
    }
    ASSERT_NE(index, nullptr);
    std::string text(index->bytes.begin(), index->bytes.end());
    const size_t header = text.find("Variant\r\n");
    ASSERT_NE(header, std::string::npos);
    text.insert(header + 9,
                "1601\t302\tDiffusion\tPlain\t2147483647\t1500000000\tStandard\t6\r\n"
                "1601\t302\tDiffusion\tPlain\t1500000000\t1500000000\tStandard\t6\r\n");
    index->bytes.assign(text.begin(), text.end());
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(pack, &modes, &error)) << error;
    std::vector<std::string> huge;
    for (const PrintModeChoice& m : modes) {
        if (m.mode.yResolution == 1500000000) huge.push_back(m.name);
    }
    // Six inks and gray from the same records; equal resolutions rank first.
    const std::vector<std::string> expected = {
        "photo-6ink-diffusion-1500000000", "photo-6ink-diffusion-2147483647x1500000000",
        "gray-black-diffusion-1500000000", "gray-black-diffusion-2147483647x1500000000"};
    EXPECT_EQ(huge, expected);
    EXPECT_EQ(modes.front().name, "photo-6ink-diffusion-720-plain-standard");
}

}  // namespace
}  // namespace sontra52::tools

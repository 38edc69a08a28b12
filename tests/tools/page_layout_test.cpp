// Page layout: paper names and sizes, margins, fit, fill, scale and ppi,
// turning to the paper's orientation, and the image turned and cropped to
// match.
#include "print/page_layout.h"

#include <gtest/gtest.h>

#include "print/media_sizes.h"

namespace sontra52::tools {
namespace {

// Width and height matter for PageSize::Pixels and stay 0 for the image's own size; fit, margins
// and turning keep the defaults of PageRequest.
PageRequest Request(PageSize size, int32_t width = 0, int32_t height = 0) {
    PageRequest request;
    request.size = size;
    request.width = width;
    request.height = height;
    return request;
}

// EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. A wrong
// name is reported here, and the test goes on with whatever the request then holds.
PageRequest Paper(const char* name) {
    PageRequest request;
    EXPECT_TRUE(ParsePaper(name, &request)) << name;
    return request;
}

TEST(PageLayout, SizesAndPlacements) {
    PageLayout layout;
    // A reference into layout, so it shows the result of the latest LayoutPage call without being
    // fetched again.
    const PagePlacement& page = layout.placement;
    std::string error;
    // The image's own size, widened where the dots are twice as dense across.
    ASSERT_TRUE(LayoutPage(Request(PageSize::Image), 300, 200, 1440, 720, &layout, &error)) << error;
    EXPECT_EQ(page.pageWidth, 600);
    EXPECT_EQ(page.pageHeight, 200);
    // The image is 3:2 and the page 2:1, yet the placement covers the full 64 x 32 dots: a page
    // given in pixels is filled without borders.
    ASSERT_TRUE(LayoutPage(Request(PageSize::Pixels, 64, 32), 300, 200, 720, 720, &layout, &error)) << error;
    EXPECT_EQ(page.pageWidth, 64);
    EXPECT_EQ(page.width, 64);
    EXPECT_EQ(page.height, 32);
    EXPECT_FALSE(layout.rotate);
    // A4 at 720 dpi: 5953 x 8419 dots; a landscape image kept upright fills
    // the width inside the margins and is centred.
    PageRequest a4 = Paper("a4");
    a4.autoRotate = false;
    ASSERT_TRUE(LayoutPage(a4, 2000, 1000, 720, 720, &layout, &error)) << error;
    // 210 mm / 25.4 x 720 = 5952.8 and 297 mm / 25.4 x 720 = 8418.9, both rounded to the nearest
    // dot.
    EXPECT_EQ(page.pageWidth, 5953);
    EXPECT_EQ(page.pageHeight, 8419);
    // The default margins take 180 dots on each side, a quarter inch at 720 dpi.
    EXPECT_EQ(page.width, 5953 - 360);
    EXPECT_EQ(page.height, 2796);  // 7.767 in x 720 dpi / 2 = 2796.3
    EXPECT_EQ(page.left, 180);
    EXPECT_EQ(page.top, (8419 - page.height) / 2);
    ASSERT_TRUE(LayoutPage(Paper("letter"), 1000, 2000, 1440, 720, &layout, &error)) << error;
    // Letter is 8.5 x 11 in, so 8.5 x 1440 = 12240 dots across and 11 x 720 = 7920 down. The 1:2
    // image is limited by the height here: the 8 in between the side margins would allow 16 in.
    EXPECT_EQ(page.pageWidth, 12240);
    EXPECT_EQ(page.pageHeight, 7920);
    EXPECT_EQ(page.height, 7920 - 360);
    EXPECT_EQ(page.width, 2 * (7920 - 360) / 2);  // half the height in inches, at twice the dpi
    EXPECT_FALSE(layout.rotate);
    // At 1440 x 720 the image's own width doubles to 80000 dots, beyond the limit of 65536, so the
    // check has to look at the widened size and not at the 40000 pixels.
    EXPECT_FALSE(LayoutPage(Request(PageSize::Image), 40000, 10, 1440, 720, &layout, &error));
    EXPECT_NE(error.find("more than 65536"), std::string::npos) << error;
}

TEST(PageLayout, PaperNamesInAnyCaseAndWrittenOutSizes) {
    struct Case {
        const char* name;
        double widthMm;
        double heightMm;
    };
    // Three ways of writing lead to the same millimetres: short names, PWG names, and bare sizes
    // with a unit. A size keeps its order, so 297x210mm stays wider than tall instead of becoming
    // A4 upright.
    const Case known[] = {
        {"a4", 210, 297},
        {"A4", 210, 297},
        {"iso_a4_210x297mm", 210, 297},
        {"ISO_A4_210X297MM", 210, 297},
        {"a3", 297, 420},
        {"A5", 148, 210},
        {"letter", 215.9, 279.4},
        {"Letter", 215.9, 279.4},
        {"na_letter_8.5x11in", 215.9, 279.4},
        {"LEGAL", 215.9, 355.6},
        {"4x6", 101.6, 152.4},
        {"5x7", 127, 177.8},
        {"10x15cm", 100, 150},
        {"10X15CM", 100, 150},
        {"100x150mm", 100, 150},
        {"4x6in", 101.6, 152.4},
        {"8.5x11in", 215.9, 279.4},
        {"custom_card_90x50mm", 90, 50},
        {"297x210mm", 297, 210},
    };
    for (const Case& c : known) {
        SCOPED_TRACE(c.name);
        PageRequest request;
        ASSERT_TRUE(ParsePaper(c.name, &request));
        EXPECT_EQ(request.size, PageSize::Paper);
        EXPECT_NEAR(request.paperWidthMm, c.widthMm, 1e-9);
        EXPECT_NEAR(request.paperHeightMm, c.heightMm, 1e-9);
    }
    // "10x10" fails because it has no unit and is not a known name, while "4x6" above passes as a
    // name. Text after the unit, even one space, is refused, as are zero, negative and oversized
    // lengths.
    for (const char* bad :
         {"a9", "", "10x10", "x10mm", "10xmm", "-5x10mm", "0x10mm", "6000x10mm", "10x15 cm", "4x6inch", "a4 "}) {
        SCOPED_TRACE(bad);
        PageRequest request;
        EXPECT_FALSE(ParsePaper(bad, &request));
        // After a refusal the request must not be left as a half-filled paper request.
        EXPECT_EQ(request.size, PageSize::Image);
    }
    // Every PWG name of the table reads back as its own size.
    for (const MediaSize& size : MediaSizes()) {
        double width = 0;
        double height = 0;
        ASSERT_TRUE(ParseMediaDimensions(size.pwgName, &width, &height)) << size.pwgName;
        // Points are 1/72 inch, hence the factor 25.4 / 72: 612 points make 215.9 mm.
        EXPECT_NEAR(width, size.widthPoints * 25.4 / 72, 1e-9) << size.pwgName;
        EXPECT_NEAR(height, size.heightPoints * 25.4 / 72, 1e-9) << size.pwgName;
    }
}

// A number without a unit is in millimetres. One value serves all four sides; four values go top,
// right, bottom, left, and each may carry its own unit, as in "0,1in,2mm,.5cm", which gives 0,
// 25.4, 2 and 5 mm.
TEST(PageLayout, MarginsInEveryUnit) {
    struct Case {
        const char* text;
        PageMargins expected;
    };
    for (const Case& c :
         {Case{"5", {5, 5, 5, 5}}, Case{"0.25in", {6.35, 6.35, 6.35, 6.35}}, Case{"72pt", {25.4, 25.4, 25.4, 25.4}},
          Case{"1cm", {10, 10, 10, 10}}, Case{"1,2,3,4", {1, 2, 3, 4}}, Case{"0,1in,2mm,.5cm", {0, 25.4, 2, 5}}}) {
        SCOPED_TRACE(c.text);
        PageMargins margins;
        ASSERT_TRUE(ParseMargins(c.text, &margins));
        EXPECT_NEAR(margins.top, c.expected.top, 1e-9);
        EXPECT_NEAR(margins.right, c.expected.right, 1e-9);
        EXPECT_NEAR(margins.bottom, c.expected.bottom, 1e-9);
        EXPECT_NEAR(margins.left, c.expected.left, 1e-9);
    }
    // Two or three values are refused and not spread over the sides as in a style sheet.
    for (const char* bad : {"", "abc", "1,2", "1,2,3", "1,2,3,4,5", "5mm,,", "-1", "2000mm", "5 mm", "1,2,3,x"}) {
        PageMargins margins;
        EXPECT_FALSE(ParseMargins(bad, &margins)) << bad;
    }
    PageRequest request = Paper("4x6");
    // Two inches parse well, since only the layout knows the paper. On a sheet 4 in wide the side
    // margins use up 2 + 2 = 4 in, leaving no width even though 2 in of height remain.
    ASSERT_TRUE(ParseMargins("2in", &request.margins));
    PageLayout layout;
    std::string error;
    EXPECT_FALSE(LayoutPage(request, 10, 10, 100, 100, &layout, &error));
    EXPECT_NE(error.find("margins leave nothing"), std::string::npos) << error;
}

// A 200 x 100 landscape image on 4 x 6 in portrait paper at 100 dpi: the
// sheet is 400 x 600 dots.
TEST(PageLayout, FitFillScalePpiAndTurning) {
    struct Case {
        const char* name;
        PageFit fit;
        double amount;  // percent or ppi
        bool autoRotate;
        const char* margins;
        // Only the resolution across varies; down the page it is 100 dpi in each case, and the
        // image is 100 pixels high.
        int32_t xDpi;
        int32_t imageWidth;
        // In the order page width, page height, left, top, width, height. For "fit, turned" the
        // image becomes 100 x 200 and grows threefold to 300 x 600, which leaves (400 - 300) / 2 =
        // 50 dots at the left.
        PagePlacement placement;
        bool rotate;
        // Counted in pixels of the image after turning. At 10 ppi the turned 100 x 200 pixels
        // would need 1000 x 2000 dots; the sheet shows 400 x 600 of them, or 40 x 60 pixels, taken
        // from the middle at (100 - 40) / 2 = 30 and (200 - 60) / 2 = 70.
        ImageArea crop;
    };
    // clang-format off
    const Case cases[] = {
        {"fit, turned", PageFit::Fit, 0, true, "0", 100, 200, {400, 600, 50, 0, 300, 600}, true, {0, 0, 100, 200}},
        {"fit, upright", PageFit::Fit, 0, false, "0", 100, 200, {400, 600, 0, 200, 400, 200}, false, {0, 0, 200, 100}},
        {"square, never turned", PageFit::Fit, 0, true, "0", 100, 100, {400, 600, 0, 100, 400, 400}, false, {0, 0, 100, 100}},
        {"fill crops the long side", PageFit::Fill, 0, true, "0", 100, 200, {400, 600, 0, 0, 400, 600}, true, {0, 25, 100, 150}},
        // 12 x 6 in, of which 4 in across show
        {"fill, upright", PageFit::Fill, 0, false, "0", 100, 200, {400, 600, 0, 0, 400, 600}, false, {66, 0, 67, 100}},
        {"half the fitted size", PageFit::Scale, 50, true, "0", 100, 200, {400, 600, 125, 150, 150, 300}, true, {0, 0, 100, 200}},
        {"50 ppi", PageFit::Ppi, 50, true, "0", 100, 200, {400, 600, 100, 100, 200, 400}, true, {0, 0, 100, 200}},
        {"10 ppi overflows and is cropped", PageFit::Ppi, 10, true, "0", 100, 200, {400, 600, 0, 0, 400, 600}, true, {30, 70, 40, 60}},
        {"half-inch margins", PageFit::Fit, 0, true, "0.5in", 100, 200, {400, 600, 75, 50, 250, 500}, true, {0, 0, 100, 200}},
        {"an inch at the top only", PageFit::Fit, 0, true, "1in,0,0,0", 100, 200, {400, 600, 75, 100, 250, 500}, true, {0, 0, 100, 200}},
        {"twice as many dots across", PageFit::Fit, 0, true, "0", 200, 200, {800, 600, 100, 0, 600, 600}, true, {0, 0, 100, 200}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request = Paper("4x6in");
        request.fit = c.fit;
        // The amount goes into both fields and the fit mode decides which one counts. Fit and Fill
        // are given 0, so a layout that read the scale in those modes would shrink the image to
        // nothing.
        request.scalePercent = c.amount;
        request.ppi = c.amount;
        request.autoRotate = c.autoRotate;
        ASSERT_TRUE(ParseMargins(c.margins, &request.margins));
        PageLayout layout;
        std::string error;
        ASSERT_TRUE(LayoutPage(request, c.imageWidth, 100, c.xDpi, 100, &layout, &error)) << error;
        const PagePlacement& p = layout.placement;
        EXPECT_EQ(p.pageWidth, c.placement.pageWidth);
        EXPECT_EQ(p.pageHeight, c.placement.pageHeight);
        EXPECT_EQ(p.left, c.placement.left);
        EXPECT_EQ(p.top, c.placement.top);
        EXPECT_EQ(p.width, c.placement.width);
        EXPECT_EQ(p.height, c.placement.height);
        EXPECT_EQ(layout.rotate, c.rotate);
        EXPECT_EQ(layout.crop.x, c.crop.x);
        EXPECT_EQ(layout.crop.y, c.crop.y);
        EXPECT_EQ(layout.crop.width, c.crop.width);
        EXPECT_EQ(layout.crop.height, c.crop.height);
    }
}

TEST(PageLayout, ArrangedImageIsTurnedCounterClockwiseThenCropped) {
    Image image;
    image.width = 4;
    image.height = 2;
    image.channels = 1;
    // Two rows, 1 2 3 4 above 5 6 7 8, with no value repeated, so each result shows where a pixel
    // came from.
    image.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    PageLayout layout;
    layout.rotate = true;
    // The crop is in coordinates of the turned image, so the whole picture is 2 wide and 4 high
    // here, not 4 x 2.
    layout.crop = {0, 0, 2, 4};
    Image turned = image;
    ArrangeImage(layout, &turned);
    EXPECT_EQ(turned.width, 2);
    EXPECT_EQ(turned.height, 4);
    EXPECT_EQ(turned.pixels, (std::vector<uint8_t>{4, 8, 3, 7, 2, 6, 1, 5}));  // the right edge on top
    struct Case {
        bool rotate;
        ImageArea crop;
        int32_t width;
        std::vector<uint8_t> pixels;
    };
    // The first case turns to rows 4 8, 3 7, 2 6, 1 5 and then takes column 1 of rows 1 and 2,
    // which gives 7 and 6. Cropping before turning would pick other pixels.
    for (const Case& c : {Case{true, {1, 1, 1, 2}, 1, {7, 6}}, Case{false, {1, 0, 2, 2}, 2, {2, 3, 6, 7}},
                          Case{false, {0, 1, 4, 1}, 4, {5, 6, 7, 8}}}) {
        layout.rotate = c.rotate;
        layout.crop = c.crop;
        Image arranged = image;
        // The wide samples must go through the same turn and crop as the pixels. Giving them equal
        // values lets one expected list check both.
        arranged.wideSamples.assign(image.pixels.begin(), image.pixels.end());  // 16-bit twins of the pixels
        ArrangeImage(layout, &arranged);
        EXPECT_EQ(arranged.width, c.width);
        EXPECT_EQ(arranged.pixels, c.pixels);
        EXPECT_EQ(arranged.wideSamples, std::vector<uint16_t>(c.pixels.begin(), c.pixels.end()));
    }
}

}  // namespace
}  // namespace sontra52::tools

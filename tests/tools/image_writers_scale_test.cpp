// PNG writers round-trip through the readers; output files appear only when
// complete; scaling onto the page keeps flat colours exactly flat, and its
// fast forms give the bytes of the plain one.
#include <gtest/gtest.h>

#include "common/output_file.h"
#include "image/image.h"
#include "image/png_write.h"
#include "image/scale.h"
#include "image_fixtures.h"

namespace sontra52::tools {
namespace {

using testing::ScratchDir;

// The length of the colour sets the channel count: one value makes a gray image, three make an RGB
// one.
Image Flat(int32_t width, int32_t height, std::vector<uint8_t> colour) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = static_cast<int32_t>(colour.size());
    for (int32_t i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
    return image;
}

TEST(ImageWriters, DotPlanesReadBackWithDotsBlack) {
    ScratchDir dir;
    const std::string path = dir.File("plane.png");
    // 10 pixels wide: two bytes per row, the last six bits padding.
    const std::vector<std::vector<uint8_t>> rows = {{0x80, 0x40}, {0x01, 0xFF}};
    // The order of calls matters: the output is opened first and its file handed to the row
    // writer, the rows follow, then the PNG is finished, and only then is the output committed.
    // Committing earlier would publish a file without its end.
    OutputFile output;
    std::string error;
    ASSERT_TRUE(OpenOutput(path, &output, &error)) << error;
    PngRowWriter writer;
    // The width is in pixels, not bytes. With Dots each row is packed eight pixels to a byte, high
    // bit first, and a set bit is a dot that must read back as black, 0.
    ASSERT_TRUE(OpenPngRowWriter(output.file, 10, 2, PngPixels::Dots, &writer, &error)) << error;
    for (const auto& row : rows) ASSERT_TRUE(WritePngRow(&writer, row.data(), &error)) << error;
    ASSERT_TRUE(FinishPngRowWriter(&writer, &error)) << error;
    ASSERT_TRUE(CommitOutput(&output, &error)) << error;

    Image image;
    ASSERT_TRUE(ReadImageFile(path, &image, &error)) << error;
    // Start from 20 white pixels and mark the dots. 0x40 in the second byte of row 0 is bit 6, so
    // pixel 8 + 1 = 9. In row 1 the byte 0xFF has its six padding bits set as well, and these must
    // not show up as pixels.
    std::vector<uint8_t> expected(20, 255);
    expected[0] = 0;       // row 0, pixel 0
    expected[9] = 0;       // row 0, pixel 9 (bit 6 of byte 1)
    expected[10 + 7] = 0;  // row 1, pixel 7
    expected[10 + 8] = 0;
    expected[10 + 9] = 0;
    EXPECT_EQ(image.channels, 1);
    EXPECT_EQ(image.pixels, expected);
}

TEST(ImageWriters, GrayAndRgbImagesRoundTrip) {
    ScratchDir dir;
    Image rgb;
    rgb.width = 3;
    rgb.height = 2;
    rgb.channels = 3;
    // The largest value is 17 * 14 = 238, so nothing wraps and the 18 samples all differ; a
    // swapped channel or row cannot go unnoticed.
    for (uint8_t i = 0; i < 18; ++i) rgb.pixels.push_back(static_cast<uint8_t>(i * 14));
    for (const Image& image : {rgb, ToGray(rgb)}) {
        std::string error;
        ASSERT_TRUE(WritePngFile(dir.File("image.png"), image, &error)) << error;
        Image back;
        ASSERT_TRUE(ReadImageFile(dir.File("image.png"), &back, &error)) << error;
        EXPECT_EQ(back.channels, image.channels);
        EXPECT_EQ(back.pixels, image.pixels);
    }
    // Both rounds wrote to the same name. A single entry shows that the second replaced the first
    // and that no temporary file was left.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"image.png"});
}

TEST(ImageWriters, AnImageWithMissingRowsIsNotLeftBehind) {
    ScratchDir dir;
    OutputFile output;
    std::string error;
    ASSERT_TRUE(OpenOutput(dir.File("short.png"), &output, &error)) << error;
    PngRowWriter writer;
    ASSERT_TRUE(OpenPngRowWriter(output.file, 8, 2, PngPixels::Gray, &writer, &error)) << error;
    const std::vector<uint8_t> row(8, 0);
    ASSERT_TRUE(WritePngRow(&writer, row.data(), &error));
    // One of the two promised rows was written, so finishing must fail and say how many are
    // missing.
    EXPECT_FALSE(FinishPngRowWriter(&writer, &error));
    EXPECT_NE(error.find("1 rows missing"), std::string::npos) << error;
    // A failed finish does not remove the output by itself as far as the caller is concerned: it
    // has to abort, and after that the directory must be empty.
    AbortOutput(&output);
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(OutputFiles, AppearOnlyOnCommitAndReplaceTheOldFile) {
    ScratchDir dir;
    const std::string path = dir.File("out.txt");
    // An older file under the same name shows that opening the output leaves it in place until the
    // commit.
    testing::WriteBytes(path, {'o', 'l', 'd'});
    OutputFile output;
    std::string error;
    ASSERT_TRUE(OpenOutput(path, &output, &error)) << error;
    std::fputs("new", output.file);
    EXPECT_EQ(dir.Entries().size(), 2u);  // the old file and the hidden temporary
    ASSERT_TRUE(CommitOutput(&output, &error)) << error;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.txt"});
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // The buffer is zeroed and longer than the content, so the text is terminated after the 3
    // bytes read. Asking for 8 bytes and getting 3 also shows that nothing follows "new".
    char text[8] = {};
    ASSERT_EQ(std::fread(text, 1, sizeof text, f), 3u);
    std::fclose(f);
    EXPECT_STREQ(text, "new");

    // The same OutputFile is opened again after its commit. Once aborted, it must leave neither
    // its target nor a temporary file.
    ASSERT_TRUE(OpenOutput(dir.File("other.txt"), &output, &error)) << error;
    AbortOutput(&output);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.txt"});
    // A missing directory is reported on opening, before anything is written.
    EXPECT_FALSE(OpenOutput(dir.File("missing/out.txt"), &output, &error));
}

TEST(PageScaling, FlatColoursStayExactlyFlatUpAndDown) {
    struct Case {
        int32_t sourceWidth, sourceHeight, pageWidth, pageHeight;
    };
    // The cases cover equal size, enlarging, reducing, one direction each way (3 x 97 to 250 x 2),
    // a single source pixel and a reduction to a single pixel.
    const Case cases[] = {{7, 5, 7, 5}, {7, 5, 61, 23}, {61, 23, 7, 5}, {3, 97, 250, 2}, {1, 1, 9, 9}, {1000, 3, 1, 1}};
    // Flat colours show whether the weights add up to exactly one: a small shortfall would turn
    // 255 into 254. The three-channel colour also shows samples taken from the wrong channel.
    for (const std::vector<uint8_t>& colour : {std::vector<uint8_t>{137}, std::vector<uint8_t>{255, 3, 128}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                         std::to_string(c.pageWidth) + "x" + std::to_string(c.pageHeight));
            const Image image = Flat(c.sourceWidth, c.sourceHeight, colour);
            // The fields are page width and height, the left and top of the image on the page, and
            // the width and height it is scaled to. Here the image covers the whole page, so no
            // white paper may appear.
            PagePlacement page{c.pageWidth, c.pageHeight, 0, 0, c.pageWidth, c.pageHeight};
            PageRowSource source;
            BuildPageRowSource(image, page, &source);
            std::vector<uint8_t> row(static_cast<size_t>(c.pageWidth) * colour.size());
            for (int32_t y = 0; y < c.pageHeight; ++y) {
                ReadPageRow(&source, y, row.data());
                for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(row[i], colour[i % colour.size()]) << y << " " << i;
            }
        }
    }
}

TEST(PageScaling, PaperOutsideTheImageIsWhiteAndReductionAverages) {
    Image image;
    image.width = 4;
    image.height = 1;
    image.channels = 1;
    image.pixels = {0, 100, 200, 255};
    PageRowSource source;
    // The page is 6 x 3 and the image covers 2 x 1 of it, starting at column 2 of row 1. Four
    // source pixels fall on two, so each result is the mean of a pair, and 227.5 goes up to 228.
    BuildPageRowSource(image, PagePlacement{6, 3, 2, 1, 2, 1}, &source);
    std::vector<uint8_t> row(6);
    ReadPageRow(&source, 0, row.data());
    EXPECT_EQ(row, (std::vector<uint8_t>{255, 255, 255, 255, 255, 255}));
    ReadPageRow(&source, 1, row.data());
    EXPECT_EQ(row, (std::vector<uint8_t>{255, 255, 50, 228, 255, 255}));  // (0+100)/2, (200+255)/2 rounded
}

// The pair form of enlarging taps and the band reader must give the bytes of
// the tap lists read row by row, on noise where every product counts.
TEST(PageScaling, TapPairsAndBandsMatchTheTapLists) {
    struct Case {
        int32_t sourceWidth, sourceHeight, channels;
        PagePlacement page;
        bool pairs;  // every output pixel has at most two taps
    };
    // When enlarging, an output pixel lies between at most two source pixels. Reducing 61 to 13
    // spreads about 4.7 source pixels over each output pixel, so the pair form cannot hold them.
    const Case cases[] = {
        {13, 7, 3, {90, 40, 5, 3, 61, 29}, true},  // enlarged both ways, paper around
        {13, 7, 1, {61, 29, 0, 0, 61, 29}, true},  {1, 1, 3, {9, 9, 0, 0, 9, 9}, true},
        {61, 9, 3, {20, 30, 2, 1, 13, 27}, false},  // reduced across, enlarged down
        {61, 9, 1, {13, 5, 0, 0, 13, 5}, false},
    };
    // A fixed seed gives the same noise on every run. The sequence runs on from case to case, so
    // adding a case in the middle changes the pixels of those after it.
    uint32_t random = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                     std::to_string(c.page.width) + "x" + std::to_string(c.page.height));
        Image image;
        image.width = c.sourceWidth;
        image.height = c.sourceHeight;
        image.channels = c.channels;
        image.pixels.resize(static_cast<size_t>(c.sourceWidth) * c.sourceHeight * c.channels);
        // Unsigned arithmetic wraps by definition. The top byte is used because the low bits of
        // such a generator repeat after a short cycle.
        for (uint8_t& p : image.pixels) p = static_cast<uint8_t>((random = random * 1103515245u + 12345u) >> 24);
        PageRowSource fast;
        BuildPageRowSource(image, c.page, &fast);
        // Without this check a source that had no pairs would be compared with itself and the test
        // would prove nothing about them.
        EXPECT_EQ(!fast.pairs.offset.empty(), c.pairs);
        PageRowSource reference = fast;
        // Emptying the pairs makes the copy read through its tap lists, which gives the plain form
        // as reference.
        reference.pairs = TapPairs{};

        const size_t rowBytes = static_cast<size_t>(c.page.pageWidth) * c.channels;
        std::vector<uint8_t> expected(rowBytes * c.page.pageHeight);
        for (int32_t y = 0; y < c.page.pageHeight; ++y) ReadPageRow(&reference, y, expected.data() + rowBytes * y);
        std::vector<uint8_t> bands(expected.size());
        // Bands of four do not line up with the image or the page: the image of the first case
        // starts at row 3, inside the first band, and a page of 9 rows ends with a band of one.
        // The min keeps that last band inside the buffer.
        for (int32_t first = 0; first < c.page.pageHeight; first += 4) {
            ReadPageRows(fast, first, std::min(4, c.page.pageHeight - first), bands.data() + rowBytes * first);
        }
        EXPECT_EQ(bands, expected);
    }
}

}  // namespace
}  // namespace sontra52::tools

// The image readers: every format and depth comes out as 8-bit gray or RGB,
// alpha over white, 16 bits rounded to 8, palettes expanded; damaged files
// give an error instead of an image.
#include <gtest/gtest.h>

#include "image/image.h"
#include "image_fixtures.h"

namespace sontra52::tools {
namespace {

using testing::EncodeJpeg;
using testing::EncodePng;
using testing::PngDesign;
using testing::ScratchDir;
using testing::TiffDesign;

// The EXPECT checks let one run report a wrong size, channel count and pixels together. Pixels are
// compared as one flat vector, row after row with the channels side by side, so an extra or
// missing sample at the end fails too. Callers set a SCOPED_TRACE first, because the messages from
// here do not say which case failed.
void ExpectImage(const Image& image, int32_t width, int32_t height, int32_t channels,
                 const std::vector<uint8_t>& pixels) {
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.channels, channels);
    EXPECT_EQ(image.pixels, pixels);
}

// The samples go in as the bytes of a PNG row, not one per pixel: at 1 bit a byte holds up to
// eight pixels, and at 16 bits each sample takes two bytes, high byte first. Palette entries and
// their alpha have to be filled in by the caller afterwards.
PngDesign Png(int width, int height, int colorType, int bitDepth, std::vector<uint8_t> samples,
              bool interlaced = false) {
    PngDesign design;
    design.width = width;
    design.height = height;
    design.colorType = colorType;
    design.bitDepth = bitDepth;
    design.samples = std::move(samples);
    design.interlaced = interlaced;
    return design;
}

// Index 0 is opaque red and index 1 is blue with alpha 0. Over white the second pixel must read
// 255 255 255; a reader that expanded the palette but dropped its alpha would give 0 0 255
// instead.
PngDesign PaletteWithTransparency() {
    PngDesign design = Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
    design.palette = {{255, 0, 0}, {0, 0, 255}};
    design.paletteAlpha = {255, 0};
    return design;
}

// One row high, so the samples are simply the pixels from left to right. Samples of 16 bits are
// passed as two bytes each, and the colormap matters only for palette images.
TiffDesign Tiff(int width, int samplesPerPixel, int bitsPerSample, int photometric, std::vector<uint8_t> samples,
                bool unassociatedAlpha = false, std::vector<uint16_t> colormap = {}) {
    TiffDesign design;
    design.width = width;
    design.height = 1;
    design.samplesPerPixel = samplesPerPixel;
    design.bitsPerSample = bitsPerSample;
    design.photometric = photometric;
    design.samples = std::move(samples);
    design.unassociatedAlpha = unassociatedAlpha;
    design.colormap = std::move(colormap);
    return design;
}

// The expected bytes are those after conversion, so their channel count can differ from the stored
// one: gray with alpha ends with one channel and RGBA with three. Width and height are not
// repeated here because the loop takes them from the design.
struct PngCase {
    const char* name;
    PngDesign design;
    int32_t channels;
    std::vector<uint8_t> expected;
};

TEST(ImageReaders, PngOfEveryKindBecomesEightBitGrayOrRgb) {
    // Alpha blends as v * a / 255 + 255 - a: gray 0 at alpha 128 gives 127, and 100 at alpha 128
    // gives 50.2 + 127, so 177. In the 1-bit case 0xA0 is 1010 0000: pixels 1 0 1 become 255 0 255
    // and the other five bits are padding. In the 16-bit cases 0x1414 is 20 * 257, so it reduces
    // exactly to 20.
    const std::vector<PngCase> cases = {
        {"gray 8", Png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 200}), 1, {0, 200}},
        {"gray 1 bit", Png(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}), 1, {255, 0, 255}},
        {"gray 16", Png(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x14, 0x14, 0xFF, 0xFF}), 1, {20, 255}},
        {"gray + alpha", Png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 128, 40, 255}), 1, {127, 40}},
        {"rgb 8", Png(1, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30}), 3, {10, 20, 30}},
        {"rgb 16", Png(1, 1, PNG_COLOR_TYPE_RGB, 16, {0xC8, 0xC8, 0x14, 0x14, 0, 0}), 3, {200, 20, 0}},
        {"rgba: opaque, clear, half",
         Png(3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 0, 255, 0, 0, 0, 0, 100, 100, 100, 128}),
         3,
         {200, 100, 0, 255, 255, 255, 177, 177, 177}},
        {"palette with transparency", PaletteWithTransparency(), 3, {255, 0, 0, 255, 255, 255}},
        {"interlaced",
         Png(3, 3, PNG_COLOR_TYPE_GRAY, 8, {0, 10, 20, 30, 40, 50, 60, 70, 80}, true),
         1,
         {0, 10, 20, 30, 40, 50, 60, 70, 80}},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = EncodePng(c.design);
        Image image;
        std::string error;
        // ASSERT ends the test at the first file that cannot be read, since comparing pixels would
        // then only add noise.
        ASSERT_TRUE(ReadImageMemory(bytes.data(), bytes.size(), &image, &error)) << error;
        ExpectImage(image, c.design.width, c.design.height, c.channels, c.expected);
    }
}

// JPEG does not return exact bytes, so flat pictures are compared within a tolerance. It is wider
// for colour, where the conversion to YCbCr and back adds rounding of its own.
TEST(ImageReaders, JpegGrayStaysGrayAndColourBecomesRgb) {
    const std::vector<uint8_t> gray(16 * 16, 77);
    const std::vector<uint8_t> grayJpeg = EncodeJpeg(16, 16, 1, gray);
    Image image;
    std::string error;
    ASSERT_TRUE(ReadImageMemory(grayJpeg.data(), grayJpeg.size(), &image, &error)) << error;
    EXPECT_EQ(image.channels, 1);
    for (uint8_t v : image.pixels) EXPECT_NEAR(v, 77, 1);

    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {200, 30, 60});
    const std::vector<uint8_t> rgbJpeg = EncodeJpeg(16, 16, 3, rgb);
    // The image still holds the gray picture from above. The reader must replace it: samples added
    // to the old 256 would make 1024 instead of the 768 checked below.
    ASSERT_TRUE(ReadImageMemory(rgbJpeg.data(), rgbJpeg.size(), &image, &error)) << error;
    ASSERT_EQ(image.channels, 3);
    // Must be an ASSERT, because the loop below indexes both vectors by the size of rgb.
    ASSERT_EQ(image.pixels.size(), rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) EXPECT_NEAR(image.pixels[i], rgb[i], 3) << i;
}

struct TiffCase {
    const char* name;
    TiffDesign design;
    int32_t channels;
    std::vector<uint8_t> expected;
};

TEST(ImageReaders, TiffOfEveryKindBecomesEightBitGrayOrRgb) {
    // A TIFF colormap holds all reds, then all greens, then all blues, each value 16 bits wide.
    // Entry i therefore has its red at i, its green at 256 + i and its blue at 512 + i.
    std::vector<uint16_t> colormap(3 * 256, 0);
    colormap[0] = 0xFFFF;        // entry 0 red
    colormap[512 + 1] = 0xFFFF;  // entry 1 blue
    // Both values have two equal bytes, so the case reads the same in either byte order. 0x1414 is
    // 5140 = 20 * 257 and becomes 20; 0xFFFF becomes 255.
    const uint16_t sixteen[2] = {0x1414, 0xFFFF};
    std::vector<uint8_t> sixteenBytes(reinterpret_cast<const uint8_t*>(sixteen),
                                      reinterpret_cast<const uint8_t*>(sixteen) + 4);
    // White-is-zero turns the levels round, so 0 reads as 255 and 255 as 0. In the RGBA case the
    // second pixel keeps the colour 200 100 0 but has alpha 0, so only the white behind it may
    // show.
    const std::vector<TiffCase> cases = {
        {"rgb 8", Tiff(1, 3, 8, PHOTOMETRIC_RGB, {10, 20, 30}), 3, {10, 20, 30}},
        {"gray 8", Tiff(2, 1, 8, PHOTOMETRIC_MINISBLACK, {0, 200}), 1, {0, 200}},
        {"gray 8, white is zero", Tiff(2, 1, 8, PHOTOMETRIC_MINISWHITE, {0, 255}), 1, {255, 0}},
        {"gray 16", Tiff(2, 1, 16, PHOTOMETRIC_MINISBLACK, sixteenBytes), 1, {20, 255}},
        {"palette", Tiff(2, 1, 8, PHOTOMETRIC_PALETTE, {0, 1}, false, colormap), 3, {255, 0, 0, 0, 0, 255}},
        {"rgba, unassociated alpha",
         Tiff(2, 4, 8, PHOTOMETRIC_RGB, {200, 100, 0, 255, 200, 100, 0, 0}, true),
         3,
         {200, 100, 0, 255, 255, 255}},
    };
    ScratchDir dir;
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so each write replaces the picture of the case before.
        const std::string path = dir.File("image.tif");
        testing::WriteTiff(path, c.design);
        Image image;
        std::string error;
        ASSERT_TRUE(ReadImageFile(path, &image, &error)) << error;
        ExpectImage(image, c.design.width, c.design.height, c.channels, c.expected);
    }
}

// A std::string carries the raw formats because their samples may be zero bytes. There is no
// height: the loop expects one row from each case.
struct PnmCase {
    const char* name;
    std::string bytes;
    int32_t width;
    int32_t channels;
    std::vector<uint8_t> expected;
};

TEST(ImageReaders, PnmPlainAndRawAtEveryDepth) {
    // In PBM a 1 is black, the reverse of 1-bit gray in PNG, so 1 0 1 becomes 0 255 0. Samples are
    // scaled by the maximum value: 15 of 15 gives 255, and 0x1414 of 65535 gives 20. The zero
    // sample of the raw gray case is appended as a char, since a literal would end at it.
    const std::vector<PnmCase> cases = {
        {"P1 plain bitmap", "P1\n# comment\n3 1\n1 0 1\n", 3, 1, {0, 255, 0}},
        {"P1 digits without spaces", "P1 3 1 101", 3, 1, {0, 255, 0}},
        {"P4 raw bitmap", std::string("P4\n3 1\n") + '\xA0', 3, 1, {0, 255, 0}},
        {"P2 maxval 15", "P2 2 1 15 0 15\n", 2, 1, {0, 255}},
        {"P3 plain rgb", "P3 1 1 255 10 20 30 ", 1, 3, {10, 20, 30}},
        {"P5 raw gray", std::string("P5 2 1 255\n") + '\x00' + '\xC8', 2, 1, {0, 200}},
        {"P5 16 bits", std::string("P5 1 1 65535\n") + '\x14' + '\x14', 1, 1, {20}},
        {"P6 raw rgb", std::string("P6 1 1 255\n") + '\x0A' + '\x14' + '\x1E', 1, 3, {10, 20, 30}},
    };
    for (const PnmCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string error;
        ASSERT_TRUE(ReadImageMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &image, &error))
            << error;
        ExpectImage(image, c.width, 1, c.channels, c.expected);
    }
}

struct DamagedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // part of the error
};

// Text with a zero byte inside needs a string built with an explicit length, as the TIFF header
// case does; without the 8 it would stop after "II*".
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ImageReaders, DamagedOrUnsupportedFilesGiveAClearError) {
    const PngDesign png = Png(8, 8, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(8 * 8 * 3, 90));
    std::vector<uint8_t> truncatedPng = EncodePng(png);
    // Half the file still starts with the PNG signature, so the failure must come from the PNG
    // reader and not from the format check. The same holds for the JPEG below.
    truncatedPng.resize(truncatedPng.size() / 2);
    std::vector<uint8_t> truncatedJpeg = EncodeJpeg(16, 16, 1, std::vector<uint8_t>(256, 50));
    truncatedJpeg.resize(truncatedJpeg.size() / 2);
    // The messages also fix the order of the checks. The 100000 x 100000 picture has no samples at
    // all, yet must be refused as too large and not as ending early. "P6 2 2 255" needs 12 bytes
    // and gets 3.
    const std::vector<DamagedCase> cases = {
        {"empty", {}, "not a PNG, JPEG, TIFF or PNM image"},
        {"text", Bytes("hello"), "not a PNG, JPEG, TIFF or PNM image"},
        {"truncated PNG", truncatedPng, "damaged PNG"},
        {"truncated JPEG", truncatedJpeg, "damaged JPEG"},
        {"TIFF header only", Bytes(std::string("II*\0\x08\0\0\0", 8)), "TIFF"},
        {"PNM without size", Bytes("P6\n"), "damaged PNM header"},
        {"PNM zero width", Bytes("P5 0 4 255\n"), "no pixels"},
        {"PNM maxval 0", Bytes("P5 1 1 0\n\x01"), "maximum value"},
        {"PNM samples missing", Bytes("P6 2 2 255\nabc"), "ends early"},
        {"PNM sample above maxval", Bytes("P2 1 1 15 16\n"), "bad sample"},
        // Without the space or line end that follows every plain sample the
        // last one may be cut: 25 could be the start of 255.
        {"plain PGM cut in its last sample", Bytes("P2 4 1 255 255 255 255 25"), "ends inside a sample"},
        {"plain PPM cut in its last sample", Bytes("P3 1 1 255 10 20 3"), "ends inside a sample"},
        {"plain PGM cut after its header", Bytes("P2 2 1 255"), "ends early"},
        {"PNM too large", Bytes("P5 100000 100000 255\n"), "too large"},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string error;
        EXPECT_FALSE(ReadImageMemory(c.bytes.data(), c.bytes.size(), &image, &error));
        // Only a part of the text is compared, so the wording around it may change; on failure the
        // whole error is printed.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ImageReaders, FileErrorsNameTheFile) {
    Image image;
    std::string error;
    // The error has to carry both the path as given and the reason from the system.
    EXPECT_FALSE(ReadImageFile("/nonexistent/picture.png", &image, &error));
    EXPECT_NE(error.find("cannot read /nonexistent/picture.png: No such file or directory"), std::string::npos)
        << error;
}

TEST(ImageReaders, GrayAndRgbConversionsKeepNeutralsExact) {
    Image rgb;
    rgb.width = 3;
    rgb.height = 1;
    rgb.channels = 3;
    rgb.pixels = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    // A gray of 128 stays 128 only if the three channel weights add up to exactly one after
    // rounding.
    ExpectImage(ToGray(rgb), 3, 1, 1, {0, 128, 255});
    ExpectImage(ToRgb(ToGray(rgb)), 3, 1, 3, rgb.pixels);
    rgb.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // The three shares add up to 255, which is why white stays white. Plain 0.299 * 255 is 76.2
    // and would round to 76, so the 77 pins the rounding of ToGray as well.
    ExpectImage(ToGray(rgb), 3, 1, 1, {77, 149, 29});
}

}  // namespace
}  // namespace sontra52::tools

// EXIF orientation in JPEG and the Orientation tag of TIFF: a picture whose
// four corners differ comes out of the readers upright for all eight values.
#include <gtest/gtest.h>

#include "image/image.h"
#include "image/orientation.h"
#include "image_fixtures.h"

namespace sontra52::tools {
namespace {

using testing::ScratchDir;

// Stored 3 x 2: 10 20 30 / 40 50 60. What a viewer shows, row by row.
struct OrientationCase {
    int orientation;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> shown;
};

const std::vector<OrientationCase>& Cases() {
    static const std::vector<OrientationCase> cases = {
        {1, 3, 2, {10, 20, 30, 40, 50, 60}}, {2, 3, 2, {30, 20, 10, 60, 50, 40}},  // mirrored
        {3, 3, 2, {60, 50, 40, 30, 20, 10}},                                       // half a turn
        {4, 3, 2, {40, 50, 60, 10, 20, 30}},                                       // flipped
        {5, 2, 3, {10, 40, 20, 50, 30, 60}},                                       // transposed
        {6, 2, 3, {40, 10, 50, 20, 60, 30}},                                       // stored a quarter counter-clockwise
        {7, 2, 3, {60, 30, 50, 20, 40, 10}},                                       // transversed
        {8, 2, 3, {30, 60, 20, 50, 10, 40}},                                       // stored a quarter clockwise
    };
    return cases;
}

const std::vector<uint8_t> kStored = {10, 20, 30, 40, 50, 60};

// APP1 payload: "Exif\0\0", a TIFF header in either byte order, IFD0 with
// one entry (Orientation, SHORT, count 1).
std::vector<uint8_t> ExifSegment(int orientation, bool littleEndian) {
    auto u16 = [&](uint32_t v) {
        return littleEndian ? std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}
                            : std::vector<uint8_t>{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    };
    std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    auto put = [&](const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    put(littleEndian ? std::vector<uint8_t>{'I', 'I'} : std::vector<uint8_t>{'M', 'M'});
    put(u16(42));
    put(littleEndian ? std::vector<uint8_t>{8, 0, 0, 0} : std::vector<uint8_t>{0, 0, 0, 8});
    put(u16(1));                                                                              // one entry
    put(u16(0x0112));                                                                         // Orientation
    put(u16(3));                                                                              // SHORT
    put(littleEndian ? std::vector<uint8_t>{1, 0, 0, 0} : std::vector<uint8_t>{0, 0, 0, 1});  // count
    put(u16(static_cast<uint32_t>(orientation)));
    put({0, 0});
    put({0, 0, 0, 0});  // no next IFD
    return out;
}

// The JPEG with an APP1 segment right after its start marker.
std::vector<uint8_t> WithApp1(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& payload) {
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);  // FF D8
    out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(ImageOrientation, TiffComesOutUprightForEveryOrientation) {
    ScratchDir dir;
    for (const OrientationCase& c : Cases()) {
        SCOPED_TRACE(c.orientation);
        testing::TiffDesign design;
        design.width = 3;
        design.height = 2;
        design.samplesPerPixel = 1;
        design.photometric = PHOTOMETRIC_MINISBLACK;
        design.samples = kStored;
        design.orientation = c.orientation;
        testing::WriteTiff(dir.File("corners.tif"), design);
        Image image;
        std::string error;
        ASSERT_TRUE(ReadImageFile(dir.File("corners.tif"), &image, &error)) << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.pixels, c.shown);
    }
}

// A 16-bit TIFF keeps its full-depth samples for colour conversion: they
// must be turned with the pixels, sample for sample.
TEST(ImageOrientation, SixteenBitSamplesTurnWithThePixels) {
    ScratchDir dir;
    std::vector<uint16_t> stored;
    for (uint8_t v : kStored) stored.push_back(static_cast<uint16_t>(v * 257 + 3));  // not a multiple of 257
    for (const OrientationCase& c : Cases()) {
        SCOPED_TRACE(c.orientation);
        testing::TiffDesign design;
        design.width = 3;
        design.height = 2;
        design.samplesPerPixel = 1;
        design.bitsPerSample = 16;
        design.photometric = PHOTOMETRIC_MINISBLACK;
        design.samples.assign(reinterpret_cast<const uint8_t*>(stored.data()),
                              reinterpret_cast<const uint8_t*>(stored.data() + stored.size()));
        design.orientation = c.orientation;
        testing::WriteTiff(dir.File("wide.tif"), design);
        Image image;
        std::string error;
        ASSERT_TRUE(ReadImageFile(dir.File("wide.tif"), &image, &error)) << error;
        EXPECT_EQ(image.pixels, c.shown);
        ASSERT_EQ(image.wideSamples.size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(image.wideSamples[i], c.shown[i] * 257 + 3) << i;
    }
}

// JPEG is lossy: each stored pixel becomes a flat 16 x 16 block (one MCU),
// and the block centres are compared.
TEST(ImageOrientation, JpegFollowsItsExifOrientationInBothByteOrders) {
    constexpr int kBlock = 16;
    std::vector<uint8_t> samples(3 * kBlock * 2 * kBlock);
    for (int y = 0; y < 2 * kBlock; ++y) {
        for (int x = 0; x < 3 * kBlock; ++x)
            samples[y * 3 * kBlock + x] = static_cast<uint8_t>(kStored[(y / kBlock) * 3 + x / kBlock] * 4);
    }
    for (const OrientationCase& c : Cases()) {
        for (bool little : {false, true}) {
            SCOPED_TRACE(std::to_string(c.orientation) + (little ? " II" : " MM"));
            const std::vector<uint8_t> jpeg =
                WithApp1(testing::EncodeJpeg(3 * kBlock, 2 * kBlock, 1, samples), ExifSegment(c.orientation, little));
            Image image;
            std::string error;
            ASSERT_TRUE(ReadImageMemory(jpeg.data(), jpeg.size(), &image, &error)) << error;
            ASSERT_EQ(image.width, c.width * kBlock);
            ASSERT_EQ(image.height, c.height * kBlock);
            for (int32_t by = 0; by < c.height; ++by) {
                for (int32_t bx = 0; bx < c.width; ++bx) {
                    const int32_t x = bx * kBlock + kBlock / 2;
                    const int32_t y = by * kBlock + kBlock / 2;
                    EXPECT_NEAR(image.pixels[static_cast<size_t>(y) * image.width + x], c.shown[by * c.width + bx] * 4,
                                2)
                        << bx << "," << by;
                }
            }
        }
    }
}

TEST(ImageOrientation, DamagedOrOddExifSegmentsLeaveTheImageAsStored) {
    const std::vector<uint8_t> good = ExifSegment(6, false);
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 20);
    std::vector<uint8_t> wrongType = good;
    wrongType[6 + 8 + 2 + 3] = 4;  // LONG instead of SHORT
    std::vector<uint8_t> outOfRange = ExifSegment(9, false);
    std::vector<uint8_t> farIfd = good;
    farIfd[6 + 4] = 0x7f;  // IFD0 far beyond the segment
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
    };
    for (const Case& c : {Case{"truncated", truncated}, Case{"wrong type", wrongType}, Case{"value 9", outOfRange},
                          Case{"IFD beyond the end", farIfd},
                          Case{"not EXIF", {'X', 'M', 'P', 0, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExifOrientation(c.payload.data(), c.payload.size()), 1);
    }
    EXPECT_EQ(ExifOrientation(good.data(), good.size()), 6);  // the fixture itself is sound
}

}  // namespace
}  // namespace sontra52::tools

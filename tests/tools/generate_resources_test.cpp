// Id lists, grid breakpoints and calibration blocks as the library reads them.
#include <gtest/gtest.h>

#include "generate/calibration.h"
#include "generate/halftone_resources.h"
#include "pack/resource_blocks.h"

namespace sontra52::tools {
namespace {

TEST(HalftoneResources, IdListIsFourWordsAndTheEndWord) {
    const std::vector<uint8_t> block = EncodeIdList({401, 420, 421, 422});
    // Words are 16 bits, low byte first: 401 is 0x0191 and is stored as 91 01.
    EXPECT_EQ(block, (std::vector<uint8_t>{0x91, 0x01, 0xA4, 0x01, 0xA5, 0x01, 0xA6, 0x01, 0xFF, 0xFF}));
    std::vector<int32_t> ids;
    std::string error;
    ASSERT_TRUE(DecodeIdList(block, &ids, &error)) << error;
    EXPECT_EQ(ids, (std::vector<int32_t>{401, 420, 421, 422}));
}

TEST(HalftoneResources, IdListReaderRefusesWhatTheLibraryRefuses) {
    struct Case {
        std::vector<uint8_t> block;
        const char* message;
    };
    std::vector<uint8_t> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.insert(sixteen.end(), {1, 0});
    sixteen.insert(sixteen.end(), {0xFF, 0xFF});
    // Dropping the first two bytes removes one id and keeps the end word, which leaves the longest
    // list the reader accepts. Its ids are all 1, so repeated ids are no ground for refusal.
    std::vector<uint8_t> fifteen(sixteen.begin() + 2, sixteen.end());
    std::vector<int32_t> ids;
    std::string error;
    EXPECT_TRUE(DecodeIdList(fifteen, &ids, &error)) << error;
    // The last case is well formed up to its end word and fails only for the single byte that
    // follows.
    for (const Case& c : {Case{{1, 0, 2, 0}, "no 0xFFFF end word"}, Case{sixteen, "more than 15 ids"},
                          Case{{1, 0, 0xFF, 0xFF, 0}, "after its end word"}}) {
        EXPECT_FALSE(DecodeIdList(c.block, &ids, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(HalftoneResources, GridsRunFrom0To255WithTheFinestStepsAtWhite) {
    for (int shape : {2, 3, 4, 6}) {
        const std::vector<uint8_t> points = GridBreakpoints(shape);
        std::vector<uint8_t> decoded;
        std::string error;
        ASSERT_TRUE(DecodeGrid(EncodeGridBlock(points), &decoded, &error)) << shape << ": " << error;
        EXPECT_EQ(decoded, points);
        // Steps never grow toward 255 (beyond one level of rounding).
        for (size_t i = 2; i < points.size(); ++i) {
            // The bytes are promoted to int before subtracting, so a falling pair would give a
            // negative step and not wrap round. A step of 8 may be followed by 9, but not by 10.
            EXPECT_LE(points[i] - points[i - 1], points[i - 1] - points[i - 2] + 1) << shape << " at " << i;
        }
        // Shape 2 is held only to the rule above; the strict comparison of last step with first is
        // for the larger shapes.
        if (shape > 2) {
            EXPECT_LT(points[31] - points[30], points[1] - points[0]) << shape;
        }
    }
}

TEST(HalftoneResources, GridReaderRefusesWrongCountsAndOrder) {
    std::vector<uint8_t> points = GridBreakpoints(3);
    std::vector<uint8_t> block = EncodeGridBlock(points);
    std::vector<uint8_t> decoded;
    std::string error;
    // The first byte is the count. Changing it alone leaves the breakpoints intact, so the refusal
    // must come from the count.
    block[0] = 31;
    EXPECT_FALSE(DecodeGrid(block, &decoded, &error));
    EXPECT_NE(error.find("count 31"), std::string::npos) << error;
    // Breakpoints have to rise strictly, so an equal neighbour is enough for a refusal, and the
    // message names the second of the pair.
    points[10] = points[9];
    EXPECT_FALSE(DecodeGrid(EncodeGridBlock(points), &decoded, &error));
    EXPECT_NE(error.find("position 10"), std::string::npos) << error;
}

TEST(Calibration, CurveTenIsTheIdentityAndTheOthersBendGradually) {
    const std::vector<uint8_t> curves = BuildCurveSet();
    std::string error;
    // Stops the test before the set is indexed. Curves lie end to end, 256 bytes each, so curve 10
    // starts at byte 2560.
    ASSERT_TRUE(CheckCurveSet(curves, &error)) << error;
    for (int b = 0; b < 256; ++b) EXPECT_EQ(curves[10 * 256 + b], b);
    for (int k = 0; k < kCurveCount; ++k) {
        const uint8_t* curve = curves.data() + k * 256;
        EXPECT_EQ(curve[0], 0) << k;
        EXPECT_EQ(curve[255], 255) << k;
        for (int b = 1; b < 256; ++b) EXPECT_GE(curve[b], curve[b - 1]) << "curve " << k << " at " << b;
        if (k > 0) {
            // Each step lowers mid-level ink a little further.
            EXPECT_LT(curve[128], curves[(k - 1) * 256 + 128]) << k;
            // Together with the check above this allows a drop of 1 to 7 levels per curve. As
            // curve 10 has 128 here, curve 9 must have between 129 and 135.
            EXPECT_GT(curve[128], curves[(k - 1) * 256 + 128] - 8) << k;
        }
    }
}

TEST(Calibration, HeaderAndRowMapFollowTheirLayout) {
    const std::vector<uint8_t> header = EncodeCalibrationHeader(1, {30, 50, 70});
    EXPECT_EQ(header, (std::vector<uint8_t>{'C', 'W', ':', 1, 30, 50, 70, 254, 255}));
    CalibrationHeader decoded;
    std::string error;
    ASSERT_TRUE(DecodeCalibrationHeader(header, &decoded, &error)) << error;
    EXPECT_EQ(decoded.levels.size(), 3u);
    // The encoder writes 29 without objection; the range is enforced on reading, and 29 is the
    // first value below it.
    EXPECT_FALSE(DecodeCalibrationHeader(EncodeCalibrationHeader(1, {29, 50}), &decoded, &error));
    EXPECT_NE(error.find("outside 30..70"), std::string::npos) << error;

    const std::vector<uint8_t> rows = EncodeRowMap({{1, {0, 1, 2}}, {2, {2, 1, 0}}});
    // Each entry is its number, then its rows, then 254, and a single 255 closes the whole map.
    EXPECT_EQ(rows, (std::vector<uint8_t>{1, 0, 1, 2, 254, 2, 2, 1, 0, 254, 255}));
    EXPECT_TRUE(CheckRowMap(rows, 3, &error)) << error;
    // With three rows the valid targets are 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(CheckRowMap(EncodeRowMap({{1, {0, 3, 2}}}), 3, &error));
    EXPECT_NE(error.find("to row 3"), std::string::npos) << error;
    // The same bytes passed with a count of 3; each entry lists three rows, which cannot satisfy a
    // count of 4.
    EXPECT_FALSE(CheckRowMap(rows, 4, &error));
}

}  // namespace
}  // namespace sontra52::tools

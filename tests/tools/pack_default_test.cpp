// The built-in pack: generated the same every time, embedded as generated,
// and accepted whole by the library.
#include <gtest/gtest.h>

#include <set>

#include "colour/gray_calibration.h"
#include "common/session.h"
#include "generate/default_pack.h"
#include "pack/color_table_block.h"
#include "pack/commands/block_checks.h"
#include "pack/commands/session_checks.h"
#include "pack/file_io.h"
#include "pack/pack.h"

namespace sontra52::tools {
namespace {

// The build-time generator ran in a process of its own: the same bytes here
// show that generation, gray-axis measurement through the library included,
// does not depend on the run.
TEST(DefaultPack, GenerationIsDeterministicAndMatchesTheEmbeddedAndInstalledBytes) {
    Pack pack;
    std::string error;
    ASSERT_TRUE(BuildCalibratedPack(&pack, &error)) << error;
    const std::vector<uint8_t> generated = SerializePack(pack);
    EXPECT_EQ(generated, SerializePack(DefaultPack()));
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadWholeFile(SONTRA52_DEFAULT_PACK_PATH, &file, &error)) << error;
    EXPECT_EQ(generated, file);
}

TEST(DefaultPack, EveryBlockAndReferencePassesTheStaticChecks) {
    const std::vector<std::string> faults = CheckPackBlocks(DefaultPack());
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

TEST(DefaultPack, CoversEveryDotSizeClassAndTableKind) {
    std::set<int> classes;
    std::set<int> channels;
    int overrideTables = 0;
    for (const PackBlock& block : DefaultPack().blocks) {
        if (block.kind != BlockKind::ColorTable) continue;
        ColorTable table;
        std::string error;
        ASSERT_TRUE(DecodeColorTable(block.bytes, &table, &error)) << error;
        classes.insert(table.densityLow);
        channels.insert(table.channels);
        overrideTables += table.kind == 50;
    }
    EXPECT_EQ(classes, (std::set<int>{250, 350, 500}));
    EXPECT_EQ(channels, (std::set<int>{1, 4, 6}));
    // The six-ink glossy small-dot table, once for dither and once for diffusion.
    EXPECT_EQ(overrideTables, 2);
}

TEST(DefaultPack, DrivesEveryRecordThroughTheLibrary) {
    const SessionCheckResult result = CheckPackSessions(DefaultPack());
    for (const std::string& fault : result.faults) ADD_FAILURE() << fault;
    // 20 black-ink records (dither twice: full and two-level input), 10
    // four-ink, 40 six-ink with two ink sets, the 20 "Standard" ones also as
    // gray, one run with calibration.
    EXPECT_EQ(result.sessions, 30 + 10 + 80 + 30 + 1);
}

TEST(DefaultPack, CalibrationRunsItsFourBlocks) {
    SessionOptions options;
    options.mode.halftoneMethod = 1;
    options.mode.sourceFormat = 1;
    options.mode.inkSet = 4;
    options.mode.xResolution = 1440;
    options.mode.yResolution = 720;
    options.mode.lineWidth = 64;
    options.settings.profileVariant = kSixInkVariant;
    options.settings.mediaType = 1;
    options.calibrate = true;
    Session session;
    std::string error;
    ASSERT_TRUE(OpenSession(DefaultPack(), options, &session, &error)) << error;
    // Error diffusion has its own six-ink tables (+5); the id list lies
    // outside 300..399, so no density curve is applied.
    const std::vector<int32_t> expected = {0,   1615, kRowMapId, kCurrentLevelsId, kCalibrationIndexId, kCurveSetId,
                                           501, 401,  422};
    EXPECT_EQ(session.requested, expected);
    CloseSession(&session);
}

}  // namespace
}  // namespace sontra52::tools

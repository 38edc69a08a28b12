// The host side of a session: the profile index read as the library reads
// it, the print modes derived from it, and instance pairs opened from a pack
// with failures that name the step, the block and the result code.
#include "common/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/profile_index_text.h"
#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {
namespace {

// Hands over the bytes and their count without the terminating zero, so the parser has to find the
// end from the size alone.
bool Parse(const std::string& text, ProfileIndex* index, std::string* error) {
    return ParseProfileIndexText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), index, error);
}

// Wraps records in a complete index: a comment line, the marker, the heading, the records, the end
// line, then the rows of method, medium and mode names. Records must bring their own line ends.
// The names are numbered so that a position can be read off them: M3 is position 3, C4 is position
// 4.
std::string Index(const std::string& records, const std::string& media = "0\tPLAIN\tPHOTO") {
    return "comment\r\n/\r\nTable Halftone Method Medium X Y Mode Variant\r\n" + records +
           "/end\r\nM0\tM1\tM2\tM3\r\n" + media + "\r\nC0\tC1\tC2\tC3\tC4\r\n/\r\n";
}

TEST(ProfileIndexText, RecordsAndPositionsAsTheLibraryResolvesThem) {
    ProfileIndex index;
    std::string error;
    // The first record separates its fields with tabs, the second mixes tabs and spaces and has
    // text after its last field. Both must parse, and the extra text must not count.
    ASSERT_TRUE(Parse(Index("7\t0\tM3\tPHOTO\t720\t720\tC4\t6\r\n"
                            "8  \t 301 M1 NOPE 1440 720 C9 -5 trailing text\r\n"),
                      &index, &error))
        << error;
    ASSERT_EQ(index.records.size(), 2u);
    const ProfileRecord& first = index.records[0];
    EXPECT_EQ(first.tableId, 7);
    EXPECT_EQ(first.halftoneId, -1);  // 0 means none
    EXPECT_EQ(first.methodPosition, 3);
    // The media row starts with the base 0, and PHOTO is the second name after it, so its position
    // is 0 + 1. The number itself does not take up a position.
    EXPECT_EQ(first.mediumPosition, 1);
    EXPECT_EQ(first.modePosition, 4);
    EXPECT_EQ(first.variant, 6);
    // This record names a medium and a mode that the rows do not hold, which must neither fail the
    // parse nor drop the record.
    const ProfileRecord& second = index.records[1];
    EXPECT_EQ(second.halftoneId, 301);
    EXPECT_EQ(second.xResolution, 1440);
    EXPECT_EQ(second.mediumPosition, 0);  // unknown names keep 0
    EXPECT_EQ(second.modePosition, 0);
    EXPECT_EQ(second.variant, -5);
    EXPECT_EQ(index.methodNames.size(), 4u);
    EXPECT_EQ(index.modeNames.size(), 5u);
}

TEST(ProfileIndexText, MediumBaseAndNumberRules) {
    struct Case {
        const char* media;
        int32_t base;
        int32_t photoPosition;
    };
    // The number before the names is added to their place in the row: with 10 in front, PHOTO is
    // 10 + 1 = 11. Without a number the base is 0 and the first field is already a name.
    const Case cases[] = {{"PLAIN\tPHOTO", 0, 1}, {"10\tPLAIN\tPHOTO", 10, 11}, {"0\tPHOTO\tPHOTO", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        ProfileIndex index;
        std::string error;
        ASSERT_TRUE(Parse(Index("1\t2\tM1\tPHOTO\t1\t1\tC0\t0\r\n", c.media), &index, &error)) << error;
        EXPECT_EQ(index.mediumBase, c.base);
        EXPECT_EQ(index.records[0].mediumPosition, c.photoPosition);  // the last equal entry wins
    }
    // A minus sign makes the number negative wherever it stands, before or after the digits, and
    // on its own it leaves 0.
    EXPECT_EQ(ProfileNumber("-5"), -5);
    EXPECT_EQ(ProfileNumber("5-"), -5);
    EXPECT_EQ(ProfileNumber("-"), 0);
    EXPECT_EQ(ProfileNumber(""), 0);
    // Any other byte counts as its value less '0', taken unsigned as the library takes it.
    EXPECT_EQ(ProfileNumber("1\xcc"), 10 + 0xCC - '0');
    // Here x is 120 and '0' is 48, which gives 72. The two-byte case before it gives 10 + 204 - 48
    // = 166; a signed char would have turned it into -90.
    EXPECT_EQ(ProfileNumber("x"), 'x' - '0');
}

// Lines that are only passed over (the comment, the column heading) may be
// of any length, as the library reads them; a field may not.
TEST(ProfileIndexText, LongLinesArePassedOverAsTheLibraryPassesThem) {
    ProfileIndex index;
    std::string error;
    const std::string text = Index("1\t2\tM1\tPLAIN\t720\t720\tC0\t0\r\n");
    // The extra characters join the comment line in front of the marker, so the rest of the text
    // is unchanged.
    const std::string longComment = std::string(300, 'c') + text;
    ASSERT_TRUE(Parse(longComment, &index, &error)) << error;
    EXPECT_EQ(index.records.size(), 1u);
    // The search finds the line end in front of the record, so the cut drops the usual heading but
    // keeps that line end to close the long one.
    const std::string longHeading = "comment\r\n/\r\n" + std::string(300, 'h') + text.substr(text.find("\r\n1\t"));
    // Parses into the index that already holds a record. Still finding just one afterwards shows
    // that a parse replaces the old contents and does not add to them.
    ASSERT_TRUE(Parse(longHeading, &index, &error)) << error;
    EXPECT_EQ(index.records.size(), 1u);
}

TEST(ProfileIndexText, TextsBeyondTheLibrarysRulesAreRejected) {
    std::string many;
    // One record more than the 100 that are allowed.
    for (int i = 0; i < 101; ++i) many += "1 2 M1 PLAIN 1 1 C0 0\r\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // The first two texts are written out because Index would supply the marker and the end line
    // they must lack. The long name has 12 characters, one over the limit.
    const Case cases[] = {
        {"no marker", "Table Halftone\r\n1 2 M1 PLAIN 1 1 C0 0\r\n", "no '/' marker"},
        {"no end line", "/\r\nheading\r\n1 2 M1 PLAIN 1 1 C0 0\r\n", "no end line"},
        {"long name", Index("1 2 M1 PLAIN 1 1 TWELVECHARSX 0\r\n"), "longer than 11"},
        {"too many records", Index(many), "more than 100 records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileIndex index;
        std::string error;
        EXPECT_FALSE(Parse(c.text, &index, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(PrintModes, TheDefaultPackOffersEveryEngineUnderUniqueNames) {
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes, &error)) << error;
    std::set<std::string> names;
    // The insertion reports false for a name already in the set. Names must be unique because
    // ChooseMode can pick a mode by name alone.
    for (const PrintModeChoice& m : modes) EXPECT_TRUE(names.insert(m.name).second) << m.name;
    std::set<std::string> engines;
    for (const PrintModeChoice* m : EngineModes(modes)) {
        // Just this resolution gets a suffix of its own; modes at other resolutions share the
        // plain key of their ink count and method, such as "6 diffusion".
        const bool fine = m->mode.xResolution == 1440 && m->mode.yResolution == 720;
        engines.insert(std::to_string(m->inks) + " " + MethodName(m->method) + (fine ? " 1440x720" : ""));
        // The mode's settings reach the record it came from.
        EXPECT_EQ(m->settings.mediaType, m->record.mediumPosition);
        EXPECT_EQ(m->settings.profileVariant, m->record.variant);
        // Gray modes have zero in both fields and colour modes in neither. HalftoneNew refuses a
        // mode in which the two disagree.
        EXPECT_EQ(m->mode.sourceFormat != 0, m->mode.inkSet != 0);
    }
    EXPECT_TRUE(engines.count("1 dither"));
    EXPECT_TRUE(engines.count("1 two-level"));
    EXPECT_TRUE(engines.count("1 diffusion"));
    EXPECT_TRUE(engines.count("4 two-level"));
    EXPECT_TRUE(engines.count("6 dither"));
    EXPECT_TRUE(engines.count("6 diffusion"));
    EXPECT_TRUE(engines.count("6 diffusion 1440x720"));
    EXPECT_TRUE(engines.count("1 diffusion 1440x720"));
}

TEST(PrintModes, FiltersNarrowTheChoiceAndUnknownNamesListTheModes) {
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes, &error)) << error;
    ModeFilter filter;
    // Fields that are not set leave the choice open, so the ink count alone has to lead to the
    // two-level method here.
    filter.inks = 4;
    const PrintModeChoice* four = ChooseMode(modes, filter, &error);
    ASSERT_NE(four, nullptr) << error;
    EXPECT_EQ(four->method, HalftoneKind::TwoLevel);
    EXPECT_EQ(four->mode.halftoneMethod, 0);
    EXPECT_EQ(four->mode.inkSet, kColourInkSet);

    // Starts from an empty filter again, or a field set for the earlier choice could narrow this
    // one too.
    filter = ModeFilter{};
    filter.method = static_cast<int32_t>(HalftoneKind::Diffusion);
    filter.inks = 1;
    filter.xResolution = 1440;
    filter.yResolution = 720;
    // Written in lower case on purpose: the record calls the medium Glossy, and the filter must
    // match regardless of case.
    filter.medium = "glossy";
    const PrintModeChoice* gray = ChooseMode(modes, filter, &error);
    ASSERT_NE(gray, nullptr) << error;
    EXPECT_EQ(gray->record.mediumName, "Glossy");
    EXPECT_EQ(gray->mode.halftoneMethod, 1);
    EXPECT_EQ(gray->mode.sourceFormat, 0);
    ModeFilter byName;
    byName.name = gray->name;
    // The result points into modes, so picking the mode by its name must return the very same
    // entry. Such pointers hold only as long as the vector is not changed.
    EXPECT_EQ(ChooseMode(modes, byName, &error), gray);

    byName.name = "no-such-mode";
    EXPECT_EQ(ChooseMode(modes, byName, &error), nullptr);
    EXPECT_NE(error.find("unknown print mode 'no-such-mode'; nearest: "), std::string::npos) << error;
}

// Resolutions are host data: the ranking must neither overflow on extreme
// ones nor take a wrapped 2 x y for a real x = 2y pair.
TEST(PrintModes, ExtremeResolutionsRankBehindEveryUsualOne) {
    // A copy, so that the changed index does not reach other tests using the default pack.
    Pack pack = DefaultPack();
    // FindBlock returns a pointer to const, but the block belongs to the local pack, which is not
    // const, so writing through the cast is allowed.
    PackBlock* index = const_cast<PackBlock*>(FindBlock(pack, BlockSpace::Requested, 0));
    ASSERT_NE(index, nullptr);
    std::string text(index->bytes.begin(), index->bytes.end());
    size_t recordsStart = 0;
    // Steps over the comment, the marker and the heading. Adding 2 moves past the line end, so the
    // position comes to rest on the first record.
    for (int line = 0; line < 3; ++line) recordsStart = text.find("\r\n", recordsStart) + 2;
    const size_t recordsEnd = text.find("/end");
    ASSERT_LT(recordsStart, recordsEnd);
    // -1294967296 is 2 x 1,500,000,000 wrapped to 32 bits.
    text.replace(recordsStart, recordsEnd - recordsStart,
                 "1100\t301\tDiffusion\tPlain\t-1294967296\t1500000000\tStandard\t1\r\n"
                 "1100\t301\tDiffusion\tPlain\t-2147483000\t5\tStandard\t1\r\n"
                 "1100\t301\tDiffusion\tPlain\t1440\t720\tStandard\t1\r\n");
    // The name rows after the end line are kept, so the new records still find their method,
    // medium and mode.
    index->bytes.assign(text.begin(), text.end());
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(pack, &modes, &error)) << error;
    // A record can give modes for several ink counts, so the order is checked within each count.
    // It is the order ListPrintModes returned, with nothing sorted here.
    std::map<int32_t, std::vector<int32_t>> xByInks;
    for (const PrintModeChoice& m : modes) xByInks[m.inks].push_back(m.mode.xResolution);
    // Without modes the loop below would pass without checking anything.
    ASSERT_FALSE(xByInks.empty());
    for (const auto& [inks, xs] : xByInks) {
        // The extreme records must still be listed, one mode for each of the three records. They
        // only have to come after 1440 x 720, although it stands last in the text. In 32 bits,
        // even taking 720 from -2147483000 would overflow.
        ASSERT_EQ(xs.size(), 3u) << inks << " inks";
        EXPECT_EQ(xs[0], 1440) << inks << " inks";
    }
}

// Returns the first mode whose name starts with the prefix, so a short prefix depends on the order
// of the list. If none matches, the test is marked as failed and goes on with the first mode,
// which needs a list that is not empty.
const PrintModeChoice& ModeNamed(const std::vector<PrintModeChoice>& modes, const std::string& prefix) {
    for (const PrintModeChoice& m : modes) {
        if (m.name.rfind(prefix, 0) == 0) return m;
    }
    ADD_FAILURE() << "no mode " << prefix;
    return modes.front();
}

// Lists the default pack's modes once per test and turns a name prefix into options for
// OpenSession, so a test can begin with a setup that works and change one thing.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes_, &error)) << error;
    }
    // Copies the settings and the mode out of the list, so a test may change them without touching
    // modes_. The line width is the one value added here.
    SessionOptions Options(const std::string& prefix, int32_t lineWidth = 64) {
        const PrintModeChoice& m = ModeNamed(modes_, prefix);
        SessionOptions options;
        options.settings = m.settings;
        options.mode = m.mode;
        options.mode.lineWidth = lineWidth;
        return options;
    }
    std::vector<PrintModeChoice> modes_;
};

TEST_F(SessionTest, OpensAndClosesForGrayAndColourModes) {
    for (const char* prefix : {"gray-black-dither-720", "gray-black-diffusion-1440x720", "text-black-two-level",
                               "color-4ink-two-level", "photo-6ink-dither-720", "photo-6ink-diffusion-720"}) {
        SCOPED_TRACE(prefix);
        const PrintModeChoice& m = ModeNamed(modes_, prefix);
        Session session;
        std::string error;
        ASSERT_TRUE(OpenSession(DefaultPack(), Options(prefix), &session, &error)) << error;
        EXPECT_NE(session.halftone, nullptr);
        ASSERT_NE(session.lut, nullptr);
        // The table the library loaded must be that of the record the mode came from; this shows
        // that the settings led the library to the same record.
        EXPECT_EQ(session.lut->tableId, m.record.tableId);
        // Profile index, colour table, id list, grid, matrix.
        ASSERT_EQ(session.requested.size(), 5u);
        // The requested ids stand in the order the library asked for them. Index and colour table
        // come first because the record found in the index decides which table and which id list
        // follow.
        EXPECT_EQ(session.requested[0], 0);
        EXPECT_EQ(session.requested[1], m.record.tableId);
        EXPECT_EQ(session.requested[2], m.record.halftoneId);
        // The plane count is worked out from the ink set and method, the ink count comes with the
        // listed mode; the two must agree for the modes tried here.
        EXPECT_EQ(PlaneCount(session.mode), m.inks);
        CloseSession(&session);
        // Closing resets both pointers, so a closed session can be told from an open one.
        EXPECT_EQ(session.cm, nullptr);
        EXPECT_EQ(session.halftone, nullptr);
    }
}

TEST_F(SessionTest, CalibrationAsksForItsFourBlocks) {
    SessionOptions options = Options("photo-6ink-diffusion-720");
    options.calibrate = true;
    Session session;
    std::string error;
    ASSERT_TRUE(OpenSession(DefaultPack(), options, &session, &error)) << error;
    // Skips the index and the colour table, which come first as before. In their usual places the
    // id list, grid and matrix give way to the calibration blocks.
    EXPECT_EQ(std::vector<int32_t>(session.requested.begin() + 2, session.requested.begin() + 5),
              (std::vector<int32_t>{980, 990, 900}));
    CloseSession(&session);
}

TEST_F(SessionTest, FailuresNameTheStepTheBlockAndTheCode) {
    // Opened just to learn which blocks the library asks for, so that the messages below need no
    // fixed ids and follow the pack if it changes.
    Session reference;
    std::string error;
    ASSERT_TRUE(OpenSession(DefaultPack(), Options("photo-6ink-diffusion-720"), &reference, &error)) << error;
    const std::vector<int32_t> ids = reference.requested;
    CloseSession(&reference);

    Pack noMatrix = DefaultPack();
    // Drops the fifth block asked for, the matrix. The space is compared as well as the id,
    // because a block in the table space may carry the same number.
    std::erase_if(noMatrix.blocks,
                  [&](const PackBlock& b) { return b.space == BlockSpace::Requested && b.id == ids[4]; });
    Pack noCalibration = DefaultPack();
    // Takes out the whole table space, and with it the header that calibration needs.
    std::erase_if(noCalibration.blocks, [](const PackBlock& b) { return b.space == BlockSpace::Table; });

    struct Case {
        const char* name;
        // Points to the pack rather than holding a copy; the default pack and the two changed ones
        // outlive the loop.
        const Pack* pack;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // the options as their argument.
        void (*change)(SessionOptions*);
        std::string message;
    };
    const Case cases[] = {
        {"missing block", &noMatrix, [](SessionOptions*) {},
         "the pack has no block " + std::to_string(ids[4]) + " (asked for by HalftoneSetResource after block " +
             std::to_string(ids[3]) + ")"},
        {"no matching record", &DefaultPack(), [](SessionOptions* o) { o->settings.mediaType = 99; },
         "CmSetResource with block 0 failed with 768: the resource sequence cannot go on"},
        {"gamma out of range", &DefaultPack(), [](SessionOptions* o) { o->gamma = 50; },
         "CmSetResource with block " + std::to_string(ids[1]) + " failed with 514"},
        {"brightness out of range", &DefaultPack(), [](SessionOptions* o) { o->settings.brightness = 51; },
         "failed with 513"},
        {"source and ink set disagree", &DefaultPack(), [](SessionOptions* o) { o->mode.inkSet = 0; },
         "HalftoneNew failed with 513"},
        {"no calibration header", &noCalibration, [](SessionOptions* o) { o->calibrate = true; },
         "no calibration header (table block 512)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Begins with options that open without error, so the one change is the only cause of the
        // failure.
        SessionOptions options = Options("photo-6ink-diffusion-720");
        c.change(&options);
        Session session;
        EXPECT_FALSE(OpenSession(*c.pack, options, &session, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Both pointers must be null after a failure at any of these steps. In the missing-block
        // case both instances already existed, since HalftoneSetResource asked for the block after
        // CmSetResource had finished its part.
        EXPECT_EQ(session.cm, nullptr);
        EXPECT_EQ(session.halftone, nullptr);
    }
}

// The library reads ResourceTable blocks without a length: a block shorter
// than its kind must be refused before it goes into the table.
TEST_F(SessionTest, ShortTableBlocksAreRefusedBeforeTheLibraryReadsThem) {
    struct Case {
        const char* name;
        int32_t id;
        std::vector<uint8_t> bytes;
        // Set only for the calibration header; the other blocks must be refused in an ordinary
        // session.
        bool calibrate;
        const char* message;
    };
    const Case cases[] = {
        {"gamma of 2 bytes", SONTRA52_RES_GAMMA, {150, 0}, false, "table block 1: gamma of 2 bytes, must be 4"},
        {"curve table of 100 bytes", SONTRA52_RES_CURVE_TABLE, std::vector<uint8_t>(100, 128), false,
         "table block 256: curve table of 100 bytes, must be 768"},
        {"calibration header of 5 bytes",
         SONTRA52_RES_CALIBRATION,
         {'C', 'W', ':', 1, 50},
         true,
         "table block 512: calibration header does not end with 254 255"},
        {"channel table of 10 bytes", SONTRA52_RES_CHANNEL_TABLE, std::vector<uint8_t>(10, 0), false,
         "table block 257: channel table of 10 bytes, must be 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pack pack = DefaultPack();
        PackBlock block;
        // Ids count within their space: table block 1 is the gamma and has nothing to do with a
        // requested block 1.
        block.space = BlockSpace::Table;
        block.id = c.id;
        block.bytes = c.bytes;
        // Goes into the local copy, made anew for each case, so one bad block cannot cause the
        // failure of the next case.
        PutBlock(&pack, block);
        SessionOptions options = Options("photo-6ink-diffusion-720");
        options.calibrate = c.calibrate;
        Session session;
        std::string error;
        EXPECT_FALSE(OpenSession(pack, options, &session, &error));
        // The message has to name the block, its kind and what is wrong with it, which shows that
        // the refusal came from the length check and not from a later step.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(session.cm, nullptr);
    }
}

TEST(PlaneCounts, FollowTheInkSetAndMethod) {
    struct Case {
        int32_t halftoneMethod, inkSet, planes;
    };
    // Ink set 0 gives one plane whatever the method. With ink set 4 the method decides: 0 gives
    // four planes, 1 and 3 give six. Ink set 3 with method 1 gives six as well.
    for (const Case& c :
         {Case{3, 0, 1}, Case{1, 0, 1}, Case{0, 0, 1}, Case{0, 4, 4}, Case{3, 4, 6}, Case{1, 4, 6}, Case{1, 3, 6}}) {
        // The braces set the remaining fields to zero, so the count rests on the two fields
        // assigned below.
        PrintMode mode{};
        mode.halftoneMethod = c.halftoneMethod;
        mode.inkSet = c.inkSet;
        EXPECT_EQ(PlaneCount(mode), c.planes) << c.halftoneMethod << " " << c.inkSet;
    }
}

}  // namespace
}  // namespace sontra52::tools

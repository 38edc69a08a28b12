/*
 * Feeds index texts to SelectProfile and checks the table id it returns and the ids it leaves in
 * the instance. A text has a comment part closed by a line with a slash, a heading line, the
 * record lines, an end line, and then the lists of methods, media and modes. Names in a record
 * count by their position in those lists, and these positions are compared with the settings and
 * print mode of the CmHandle. BuildIndex produces regular texts, while RawIndex takes literal
 * record lines and tails for irregular ones.
 */
#include "cm/profile_index.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "cm/index_reader.h"
#include "cm_test_support.h"
#include "mem/fault_seam.h"

namespace sontra52 {
namespace {

using testing::BuildIndex;
using testing::CmHandle;
using testing::IndexLists;
using testing::IndexRecord;
using testing::MatchingRecord;

// A hand-written index around the given record lines, for layout cases the
// builder cannot produce.
std::string RawIndex(const std::string& records,
                     const std::string& tail = "/end\r\nM0 M1 M2 M3\r\n0 PLAIN\r\nC0\r\n/\r\n") {
    // The terminator is added as a one-character string, because appending the literal "\0" as a C
    // string would add nothing. Unsized texts end at this byte.
    return "comment\r\n/\r\nheading\r\n" + records + tail + std::string(1, '\0');
}

// Each call gets a fresh instance, so no id from an earlier selection can carry over. Only the
// result survives; tests that look at the stored ids create their own handle.
int32_t Select(const std::string& text, ColorSettings settings = testing::NeutralSettings(),
               PrintMode mode = testing::ColourMode()) {
    CmHandle handle(settings, mode);
    return SelectProfile(handle.cm, testing::Unsized(text));
}

TEST(ProfileIndex, LastMatchingRecordWinsAndStoresItsIds) {
    struct Case {
        const char* name;
        std::vector<IndexRecord> records;
        int32_t result;
        int32_t halftoneId;  // in the instance; 0 = untouched
    };
    IndexRecord later = MatchingRecord(11, 301);
    IndexRecord noHalftone = MatchingRecord(12, 0);
    IndexRecord zeroTable = MatchingRecord(0, 305);
    // Differs from the matching records in its variant only, so it must not replace the match
    // before it.
    IndexRecord other = MatchingRecord(13, 303);
    other.variant = 1;
    // The return value 0 stands both for no match and for a matching record whose table id is 0.
    // The halftone id tells them apart: the last case still stores 305.
    const Case cases[] = {
        {"single", {MatchingRecord(10, 300)}, 10, 300},
        {"same keys twice", {MatchingRecord(10, 300), later}, 11, 301},
        {"later mismatch keeps earlier", {MatchingRecord(10, 300), other}, 10, 300},
        {"halftone id 0 stored as -1", {noHalftone}, 12, -1},
        {"table id 0 reads as no match", {MatchingRecord(10, 300), zeroTable}, 0, 305},
    };
    for (const Case& c : cases) {
        CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
        EXPECT_EQ(SelectProfile(handle.cm, testing::Unsized(BuildIndex(c.records))), c.result) << c.name;
        EXPECT_EQ(handle.cm->halftoneId, c.halftoneId) << c.name;
        EXPECT_EQ(handle.cm->tableId, c.result) << c.name;
    }
}

TEST(ProfileIndex, EveryKeyMustMatch) {
    // Changes a single key of an otherwise matching record, so each case fails for that key alone.
    const auto with = [](auto change) {
        IndexRecord r = MatchingRecord(10);
        change(r);
        return r;
    };
    const IndexRecord cases[] = {
        with([](IndexRecord& r) { r.method = "M2"; }),     with([](IndexRecord& r) { r.medium = "PHOTO"; }),
        with([](IndexRecord& r) { r.xResolution = 360; }), with([](IndexRecord& r) { r.yResolution = 1440; }),
        with([](IndexRecord& r) { r.mode = "C4"; }),       with([](IndexRecord& r) { r.variant = 2; }),
    };
    for (const IndexRecord& r : cases) {
        CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
        EXPECT_EQ(SelectProfile(handle.cm, testing::Unsized(BuildIndex({r}))), 0)
            << r.method << r.medium << r.xResolution << r.yResolution << r.mode << r.variant;
        // A match would store a halftone id, or -1 in place of 0, so 0 means that no record was
        // taken.
        EXPECT_EQ(handle.cm->halftoneId, 0);
    }
}

TEST(ProfileIndex, NamePositionsFollowTheLists) {
    struct Case {
        const char* name;
        IndexLists lists;
        std::string medium;
        int32_t mediaType;
        bool matches;
    };
    const IndexLists standard;
    IndexLists duplicateMethod;
    // The wanted method position is 3. "M3" stands at 0 and at 3 here, and the match depends on
    // the later one being used.
    duplicateMethod.methods = {"M3", "M1", "M2", "M3"};  // the last equal entry gives 3
    IndexLists methodFirstOnly;
    methodFirstOnly.methods = {"M3", "M1", "M2"};  // position 0
    IndexLists base10;
    base10.mediaBase = "10";
    IndexLists noBase;
    noBase.mediaBase = "";  // "PLAIN" opens the list: base 0, name number 0
    // A medium's number is the base plus its place in the list, so with base 10 PLAIN is 10 and
    // PHOTO is 11. An unknown name gives plain 0 without the base. "plain" at 0 can't show by
    // itself that case matters, since PLAIN is 0 too; "photo" failing at 1 does.
    const Case cases[] = {
        {"standard", standard, "PHOTO", 1, true},
        {"last equal entry", duplicateMethod, "PLAIN", 0, true},
        {"first entry only", methodFirstOnly, "PLAIN", 0, false},
        {"base 10 first name", base10, "PLAIN", 10, true},
        {"base 10 second name", base10, "PHOTO", 11, true},
        {"base 10 not 0", base10, "PLAIN", 0, false},
        {"unknown medium is 0, not base", base10, "MATTE", 0, true},
        {"unknown medium never base", base10, "MATTE", 10, false},
        {"P-name opens the list", noBase, "PLAIN", 0, true},
        {"P-name list second name", noBase, "PHOTO", 1, true},
        {"names compare case", standard, "plain", 0, true},  // unknown: position 0
        {"names compare case (not 1)", standard, "photo", 1, false},
    };
    for (const Case& c : cases) {
        IndexRecord r = MatchingRecord(10);
        r.medium = c.medium;
        ColorSettings settings = testing::NeutralSettings();
        settings.mediaType = c.mediaType;
        EXPECT_EQ(Select(BuildIndex({r}, c.lists), settings), c.matches ? 10 : 0) << c.name;
    }
}

TEST(ProfileIndex, NumberRule) {
    // A minus sign negates the number wherever it stands, and the digits around it are joined, so
    // "1-2" gives -12. Large values wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"720", 720}, {"-5", -5}, {"5-", -5}, {"-", 0}, {"", 0}, {"1-2", -12}, {"4294967297", 1},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        // The field points into `text` and carries its own length, so `text` has to stay alive
        // until FieldNumber returns.
        const IndexField field{reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())};
        EXPECT_EQ(FieldNumber(field), c.value) << c.text;
    }

    // In a record: "5-" as a variant matches profileVariant -5.
    ColorSettings settings = testing::NeutralSettings();
    settings.profileVariant = -5;
    EXPECT_EQ(Select(RawIndex("10 300 M3 PLAIN 720 720 C0 5-\r\n"), settings), 10);
}

TEST(ProfileIndex, TextLayout) {
    const std::string good = "10\t300\tM3\tPLAIN\t720\t720\tC0\t0\r\n";
    const std::string lists = "M0 M1 M2 M3\r\n0 PLAIN\r\nC0\r\n";
    // Records count only between the heading and the end line, so a text that lacks the marker or
    // the end line gives 0, as does one cut by NUL or 0x1A before the end line. A space inside
    // "M3" shifts the later fields by one and spoils the match. Without a mode list "C0" falls
    // back to position 0, which is the wanted mode.
    const struct {
        const char* name;
        std::string text;
        int32_t result;
    } cases[] = {
        {"plain", RawIndex(good), 10},
        {"runs of tabs and spaces, text after the eighth field",
         RawIndex(" \t10 \t\t300  M3\t \tPLAIN 720\t720 C0 0 and a remark\r\n"), 10},
        {"embedded space splits a field", RawIndex("10 300 M 3 PLAIN 720 720 C0 0\r\n"), 0},
        {"marker line with text", "no slash here\r\n/* index *\r\nheading\r\n" + good + "/end\r\n" + lists, 10},
        {"end line first field after blanks", RawIndex(good, "  /end of records\r\n" + lists), 10},
        {"no closing line", RawIndex(good, "/end\r\n" + lists), 10},
        {"no mode list: position 0", RawIndex(good, "/end\r\nM0 M1 M2 M3\r\n0 PLAIN\r\n"), 10},
        {"no marker", std::string("10 300 M3 PLAIN 720 720 C0 0\r\n") + '\0', 0},
        {"no end line", "c\r\n/\r\nh\r\n" + good + std::string(1, '\0'), 0},
        {"NUL before the end line", RawIndex(good + std::string(1, '\0') + good), 0},
        {"end-of-text mark before the end line", RawIndex(good + "\x1a"), 0},
        {"empty text", std::string(1, '\0'), 0},
        {"marker at the very end", std::string("comment /") + '\0', 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Select(c.text), c.result) << c.name;
}

// Every prefix of an index, handed over with its size and no terminator: the
// reader stays inside (the sanitizer build checks), and no prefix that lacks
// the end line matches.
TEST(ProfileIndex, SizedTextEndsAtItsSize) {
    std::string text = BuildIndex({MatchingRecord(10)});
    // Drops the terminator, so that only the size passed with the text can stop the reader.
    text.pop_back();
    const size_t endLine = text.find("/end");
    for (size_t size = 0; size <= text.size(); ++size) {
        const std::vector<uint8_t> prefix(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
        CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
        const int32_t result = SelectProfile(handle.cm, testing::Sized(prefix));
        // Up to this size the prefix lacks even the slash of the end line, so nothing may match.
        if (size <= endLine) {
            EXPECT_EQ(result, 0) << size;
        } else if (size == text.size()) {
            EXPECT_EQ(result, 10);
        } else {
            // The lists are cut somewhere in this range. If "M3" is missing its position is 0
            // instead of 3 and the result is 0; once the needed names are there it can be 10.
            EXPECT_TRUE(result == 0 || result == 10) << size;
        }
    }
    // The slash is the last byte, so looking for the rest of its line must not read on.
    const std::vector<uint8_t> marker = {'c', ' ', '/'};
    CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
    EXPECT_EQ(SelectProfile(handle.cm, testing::Sized(marker)), 0);
}

TEST(ProfileIndex, CapacitiesAreEnforced) {
    const auto records = [](size_t count) {
        std::vector<IndexRecord> list;
        // Ids count up from 1 and the last match wins, so the result 100 proves that the hundredth
        // record was read. With 101 records the result is 0, not 100: the whole index is refused
        // rather than cut short.
        for (size_t k = 0; k < count; ++k) list.push_back(MatchingRecord(static_cast<int32_t>(k + 1)));
        return BuildIndex(list);
    };
    const auto withMethodName = [](const std::string& name) {
        IndexLists lists;
        // The name under test sits at position 3, the wanted method, so its length alone decides
        // the result.
        lists.methods = {"A", "B", "C", name};
        IndexRecord r = MatchingRecord(10);
        r.method = name;
        return BuildIndex({r}, lists);
    };
    const auto withListLengths = [](size_t methods, size_t media, size_t modes) {
        IndexLists lists;
        // The filler names match nothing in the record. The needed names go to the wanted
        // positions 3, 0 and 0, which requires at least four methods. Each failing case below
        // exceeds one list's limit by a single entry.
        lists.methods.assign(methods, "X");
        lists.methods[3] = "M3";
        lists.media.assign(media, "Y");
        lists.media[0] = "PLAIN";
        lists.modes.assign(modes, "Z");
        lists.modes[0] = "C0";
        return BuildIndex({MatchingRecord(10)}, lists);
    };
    const auto withVariantField = [](size_t zeros) {
        // Any run of zeros still reads as variant 0, so only the length of the field changes: 255
        // characters are accepted and 256 are not.
        return RawIndex("10 300 M3 PLAIN 720 720 C0 " + std::string(zeros, '0') + "\r\n");
    };
    // Far longer than the 255-character field limit, to show that the limit doesn't apply to text
    // the reader skips: the comment, the heading, a remark after the eighth field and the rest of
    // the end line.
    const std::string longText(5000, 'x');
    const struct {
        const char* name;
        std::string text;
        int32_t result;
    } cases[] = {
        {"100 records", records(100), 100},
        {"101 records", records(101), 0},
        {"name of 11", withMethodName("ABCDEFGHIJK"), 10},
        {"name of 12", withMethodName("ABCDEFGHIJKL"), 0},
        {"12 / 32 / 12 list entries", withListLengths(12, 32, 12), 10},
        {"13 methods", withListLengths(13, 32, 12), 0},
        {"33 media", withListLengths(12, 33, 12), 0},
        {"13 modes", withListLengths(12, 32, 13), 0},
        {"field of 255", withVariantField(255), 10},
        {"field of 256", withVariantField(256), 0},
        {"long remark after the record", RawIndex("10 300 M3 PLAIN 720 720 C0 0 " + longText + "\r\n"), 10},
        {"long comment and heading",
         longText + "\r\n/\r\n" + longText + "\r\n10 300 M3 PLAIN 720 720 C0 0\r\n/end " + longText +
             "\r\nM0 M1 M2 M3\r\n0 PLAIN\r\nC0\r\n" + std::string(1, '\0'),
         10},
    };
    for (const auto& c : cases) EXPECT_EQ(Select(c.text), c.result) << c.name;
}

TEST(ProfileIndex, WorkAreaFailureReturnsMinusOneAndLeavesNothing) {
    const std::string text = BuildIndex({MatchingRecord(10)});
    // A failed lock comes after a successful allocation, so that round also checks that the work
    // area is freed again.
    for (fault::Operation op : {fault::Operation::Alloc, fault::Operation::Lock}) {
        CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
        const int64_t live = fault::LiveBlocks();
        ::testing::internal::CaptureStderr();
        fault::Arm(op, 1);
        // -1 keeps a failure apart from 0, the result for no match.
        EXPECT_EQ(SelectProfile(handle.cm, testing::Unsized(text)), -1);
        fault::Disarm();
        const std::string report = ::testing::internal::GetCapturedStderr();
        if (op == fault::Operation::Alloc) {
            // Compares the complete captured output, so a change in the size of the work area or
            // an additional message fails here.
            EXPECT_EQ(report, "Alloc: size = 8000\n");
        }
        EXPECT_EQ(fault::LiveBlocks(), live);
        EXPECT_EQ(handle.cm->tableId, 0);
    }
}

}  // namespace
}  // namespace sontra52

// The pack file format: round trips, and every kind of damage named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "pack/byte_order.h"
#include "pack/pack.h"

namespace sontra52::tools {
namespace {

// The tests below count on this order and these sizes: entry 1 is requested id 1100 with five data
// bytes, entry 2 is table id 512, and a block appended by a test becomes entry 4. The set also
// holds an empty name, empty data and a zero byte inside the data, so a format that treats one of
// these as "absent" fails the round trip.
Pack SamplePack() {
    Pack pack;
    pack.blocks.push_back({BlockSpace::Requested, 0, BlockKind::ProfileIndex, "index", {'a', 'b', 0}});
    pack.blocks.push_back({BlockSpace::Requested, 1100, BlockKind::ColorTable, "", {1, 2, 3, 4, 5}});
    pack.blocks.push_back({BlockSpace::Table, 512, BlockKind::CalibrationHeader, "cal", {}});
    // The same id in the other space is a different block.
    pack.blocks.push_back({BlockSpace::Table, 0, BlockKind::Unknown, "x", {9}});
    return pack;
}

// ASSERT_EQ leaves only this helper, not the calling test. It still has to come first, because the
// loop indexes b by a's size and would run past a shorter pack.
void ExpectSamePack(const Pack& a, const Pack& b) {
    ASSERT_EQ(a.blocks.size(), b.blocks.size());
    for (size_t i = 0; i < a.blocks.size(); ++i) {
        EXPECT_EQ(a.blocks[i].space, b.blocks[i].space);
        EXPECT_EQ(a.blocks[i].id, b.blocks[i].id);
        EXPECT_EQ(a.blocks[i].kind, b.blocks[i].kind);
        EXPECT_EQ(a.blocks[i].name, b.blocks[i].name);
        EXPECT_EQ(a.blocks[i].bytes, b.blocks[i].bytes);
    }
}

TEST(PackFormat, RoundTripsInMemoryAndThroughAFile) {
    const Pack pack = SamplePack();
    const std::vector<uint8_t> bytes = SerializePack(pack);
    Pack parsed;
    std::string error;
    ASSERT_TRUE(ParsePack(bytes.data(), bytes.size(), &parsed, &error)) << error;
    ExpectSamePack(pack, parsed);

    // The process id in the name keeps test runs going on at the same time apart. The directory
    // must hold nothing else, since the entry count below expects exactly one file.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pack_format_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.pack").string();
    ASSERT_TRUE(SavePackFile(path, pack, &error)) << error;
    Pack loaded;
    ASSERT_TRUE(LoadPackFile(path, &loaded, &error)) << error;
    ExpectSamePack(pack, loaded);
    // Only the pack itself: the temporary was renamed, not left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

// A name of 40 characters is cut to kPackNameSize - 1, which leaves room for the closing NUL. The
// parser insists on that NUL, as the "name without NUL" damage below shows, so an uncut name would
// make a pack that cannot be read back.
TEST(PackFormat, LongNamesAreCutToFitTheDirectory) {
    Pack pack;
    pack.blocks.push_back({BlockSpace::Requested, 7, BlockKind::Unknown, std::string(40, 'n'), {}});
    const std::vector<uint8_t> bytes = SerializePack(pack);
    Pack parsed;
    std::string error;
    ASSERT_TRUE(ParsePack(bytes.data(), bytes.size(), &parsed, &error)) << error;
    EXPECT_EQ(parsed.blocks[0].name, std::string(kPackNameSize - 1, 'n'));
}

// A block is identified by space and id together. Requested 1100 exists and is replaced in place,
// while 512 exists only in the table space, so requested 512 is added: 4 blocks become 5 and the
// table block keeps its name "cal".
TEST(PackFormat, PutBlockReplacesTheSameSpaceAndId) {
    Pack pack = SamplePack();
    PutBlock(&pack, {BlockSpace::Requested, 1100, BlockKind::ColorTable, "new", {7}});
    PutBlock(&pack, {BlockSpace::Requested, 512, BlockKind::Unknown, "other space", {}});
    ASSERT_EQ(pack.blocks.size(), 5u);
    EXPECT_EQ(FindBlock(pack, BlockSpace::Requested, 1100)->name, "new");
    EXPECT_EQ(FindBlock(pack, BlockSpace::Table, 512)->name, "cal");
}

// Sizes run from 0 to one byte short of the whole. Each cut must be called truncated and not, say,
// bad magic, so the parser has to check how many bytes are left before it judges what they
// contain.
TEST(PackFormat, EveryTruncationIsReportedAsSuch) {
    const std::vector<uint8_t> bytes = SerializePack(SamplePack());
    for (size_t size = 0; size < bytes.size(); ++size) {
        // A copy of exactly `size` bytes, so a sanitizer sees any over-read.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        Pack parsed;
        std::string error;
        EXPECT_FALSE(ParsePack(cut.data(), cut.size(), &parsed, &error)) << size;
        EXPECT_NE(error.find("truncated"), std::string::npos) << size << ": " << error;
    }
}

// Offsets into the serialized sample: header, then 48-byte entries.
constexpr size_t kEntry1 = kPackHeaderSize + kPackEntrySize;

// One edit of a valid pack. The lambdas capture nothing, so they convert to plain function
// pointers; message is a part of the expected error, not the whole text.
struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>* bytes);
    const char* message;
};

// Within an entry the edits reach space at +0, kind at +1, reserved bytes from +3, id at +4, data
// offset at +8, length at +12 and name at +16. The data must follow on without gaps: length 4 for
// the five bytes of entry 1 shows up as a bad offset. Length 0xFFFFFFF0 would wrap to a small end
// if added to the offset in 32 bits, so it checks that the sum is not trusted. Id 0 collides with
// entry 0 of the same space.
const Damage kDamages[] = {
    {"wrong magic", [](std::vector<uint8_t>* b) { (*b)[0] = 'X'; }, "bad magic"},
    {"wrong version", [](std::vector<uint8_t>* b) { StoreU32Le(b->data() + 8, 2); }, "unsupported version 2"},
    {"huge block count", [](std::vector<uint8_t>* b) { StoreU32Le(b->data() + 12, 0xFFFFFFFF); },
     "truncated directory"},
    {"unknown space", [](std::vector<uint8_t>* b) { (*b)[kEntry1] = 2; }, "entry 1 (? id 1100): unknown id space 2"},
    {"unknown kind", [](std::vector<uint8_t>* b) { (*b)[kEntry1 + 1] = 99; }, "unknown block kind 99"},
    {"reserved bytes", [](std::vector<uint8_t>* b) { (*b)[kEntry1 + 3] = 1; }, "reserved bytes"},
    {"name without NUL", [](std::vector<uint8_t>* b) { std::fill_n(b->data() + kEntry1 + 16, kPackNameSize, 'a'); },
     "name is not terminated"},
    {"offset moved back", [](std::vector<uint8_t>* b) { StoreU32Le(b->data() + kEntry1 + 8, 0); },
     "entry 1 (requested id 1100): bad offset 0"},
    {"length beyond the file", [](std::vector<uint8_t>* b) { StoreU32Le(b->data() + kEntry1 + 12, 1000); },
     "entry 1 (requested id 1100): truncated data"},
    {"length that wraps 32 bits", [](std::vector<uint8_t>* b) { StoreU32Le(b->data() + kEntry1 + 12, 0xFFFFFFF0); },
     "truncated data"},
    {"length shorter than the data", [](std::vector<uint8_t>* b) { StoreU32Le(b->data() + kEntry1 + 12, 4); },
     "bad offset"},
    {"duplicate id", [](std::vector<uint8_t>* b) { StoreU32Le(b->data() + kEntry1 + 4, 0); },
     "entry 1 (requested id 0): duplicate id"},
    {"trailing garbage", [](std::vector<uint8_t>* b) { b->push_back(0); }, "trailing garbage: 1 bytes"},
};

TEST(PackFormat, DamagedPacksNameTheirFault) {
    const std::vector<uint8_t> good = SerializePack(SamplePack());
    for (const Damage& damage : kDamages) {
        std::vector<uint8_t> bytes = good;
        damage.apply(&bytes);
        Pack parsed;
        // One block is put in beforehand, so that the size check at the end can tell an untouched
        // output from one that was cleared or partly filled.
        parsed.blocks.push_back({});
        std::string error;
        EXPECT_FALSE(ParsePack(bytes.data(), bytes.size(), &parsed, &error)) << damage.what;
        EXPECT_NE(error.find(damage.message), std::string::npos) << damage.what << ": " << error;
        EXPECT_EQ(parsed.blocks.size(), 1u) << damage.what << ": the output was changed";
    }
}

// The directory in the path does not exist, so getting the duplicate message shows that the ids
// are checked before the file is opened. The added block is entry 4 and collides with entry 2.
TEST(PackFormat, SavingAPackWithDuplicateIdsIsRefused) {
    Pack pack = SamplePack();
    pack.blocks.push_back({BlockSpace::Table, 512, BlockKind::Unknown, "again", {}});
    std::string error;
    const std::string path = "/nonexistent/never-written.pack";
    EXPECT_FALSE(SavePackFile(path, pack, &error));
    EXPECT_NE(error.find("entry 4 (table id 512): duplicate id"), std::string::npos) << error;
}

// Duplicates are found wherever they lie, also among many blocks, and the
// same id in the two spaces is no duplicate. (How the loading time grows
// with the block count is measured by bench_pack.)
TEST(PackFormat, DuplicatesAmongManyBlocksAreFoundWhereverTheyLie) {
    constexpr int32_t kBlocks = 200000;
    Pack many;
    many.blocks.resize(kBlocks);
    // Even entries go to the requested space and odd ones to the table space, with ids counted in
    // pairs: entries 0 and 1 both get id 0, entries 199998 and 199999 both get 99999. No space
    // holds an id twice.
    for (int32_t i = 0; i < kBlocks; ++i) {
        many.blocks[i].space = i % 2 == 0 ? BlockSpace::Requested : BlockSpace::Table;
        many.blocks[i].id = i / 2;
    }
    const std::vector<uint8_t> distinct = SerializePack(many);
    Pack parsed;
    std::string error;
    ASSERT_TRUE(ParsePack(distinct.data(), distinct.size(), &parsed, &error)) << error;
    EXPECT_EQ(parsed.blocks.size(), static_cast<size_t>(kBlocks));

    struct Case {
        size_t entry;
        int32_t id;  // given to that entry
        const char* message;
    };
    // Each id is written over one entry of the distinct pack. Entry 199998 repeats the id of entry
    // 0, nearly the whole pack away, and table id 12345 already belongs to entry 2 x 12345 + 1 =
    // 24691. The later entry of a pair is the one named.
    const Case cases[] = {
        {1, 0, "entry 1 (table id 0)"},  // still distinct: the other space
        {2, 0, "entry 2 (requested id 0): duplicate id"},
        {kBlocks - 2, 0, "entry 199998 (requested id 0): duplicate id"},
        {kBlocks - 1, 12345, "entry 199999 (table id 12345): duplicate id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<uint8_t> bytes = distinct;
        StoreU32Le(bytes.data() + kPackHeaderSize + c.entry * kPackEntrySize + 4, static_cast<uint32_t>(c.id));
        const bool duplicate = c.entry != 1;
        EXPECT_EQ(ParsePack(bytes.data(), bytes.size(), &parsed, &error), !duplicate);
        if (duplicate) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
    // The same collision, now with entry 0 from the last place, has to be caught on the saving
    // side too.
    many.blocks.back().space = BlockSpace::Requested;
    many.blocks.back().id = 0;
    EXPECT_FALSE(SavePackFile("/nonexistent/never-written.pack", many, &error));
    EXPECT_NE(error.find("entry 199999 (requested id 0): duplicate id"), std::string::npos) << error;
}

TEST(PackFormat, MissingFileNamesThePath) {
    Pack pack;
    std::string error;
    EXPECT_FALSE(LoadPackFile("/nonexistent/dir/x.pack", &pack, &error));
    EXPECT_NE(error.find("/nonexistent/dir/x.pack"), std::string::npos) << error;
}

}  // namespace
}  // namespace sontra52::tools

// The pack, make-matrix and make-table commands through the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "pack/byte_order.h"
#include "pack/color_table_block.h"
#include "pack/file_io.h"
#include "pack/pack.h"
#include "pack/resource_blocks.h"

namespace sontra52::tools {
namespace {

// Runs the built command through a shell and judges it by its exit status and the text it prints.
// Tests of bad input start from the default pack, damage its bytes or edit its blocks, save the
// result in a scratch folder and expect the command to name the fault. Tests of the writing
// commands read the files back through the library's own decoders. The statuses keep two failures
// apart: 1 for input that is refused or missing, 2 for a wrong command line.
struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// The arguments reach the shell unquoted, so a path with a space would split in two. A failed
// popen returns the initial status -1, which no test expects.
Outcome RunCommand(const std::string& arguments) {
    Outcome outcome;
    const std::string command = std::string(SONTRA52_COMMAND) + " " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, got);
    // Waits for the shell to end and returns a wait status, which has to be decoded before it can
    // be compared with an exit code.
    const int raw = pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return outcome;
}

// Gives each test a folder of its own and helpers that turn a file name into a full path, so that
// a call can go straight into a command line.
class PackCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep test processes running side by side out
        // of each other's files.
        dir_ =
            std::filesystem::temp_directory_path() / ("pack_command_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // GoogleTest calls this after a failed ASSERT too, so the folder goes either way.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // EXPECT, not ASSERT, because a fatal assertion returns void and cannot stand in a function
    // with a result. The path therefore comes back even when saving failed.
    std::string SavePack(const std::string& name, const Pack& pack) const {
        std::string error;
        EXPECT_TRUE(SavePackFile(Path(name), pack, &error)) << error;
        return Path(name);
    }
    // Writes the bytes as given, for files that are not meant to be well-formed packs.
    std::string SaveBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::string error;
        EXPECT_TRUE(WriteFileAtomically(Path(name), bytes, &error)) << error;
        return Path(name);
    }

    std::filesystem::path dir_;
};

TEST_F(PackCommand, CheckPassesOnTheBuiltInPackAndItsInstalledFile) {
    for (const std::string& pack : {std::string("@default"), std::string(SONTRA52_DEFAULT_PACK_PATH)}) {
        const Outcome outcome = RunCommand("pack check " + pack);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        // The count belongs to the default pack: adding or removing a block there means changing
        // it here.
        EXPECT_NE(outcome.output.find("ok: 46 blocks"), std::string::npos) << outcome.output;
    }
}

// Damage to the file itself: the loader names it.
TEST_F(PackCommand, DamagedFilesGiveTheirFaultAndExitStatus1) {
    const std::vector<uint8_t> good = SerializePack(DefaultPack());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> badMagic = good;
    badMagic[1] = 'x';
    std::vector<uint8_t> badLength = good;
    // Changes only the length field, 12 bytes into the first entry after the header. The file
    // keeps its size, so the loader has to find the fault in the entry and not in a missing tail.
    StoreU32Le(badLength.data() + kPackHeaderSize + 12, 1);  // the index's length
    std::vector<uint8_t> truncated(good.begin(), good.end() - 100);
    const Case cases[] = {
        {"truncated", truncated, "truncated data"},
        {"bad magic", badMagic, "bad magic"},
        {"wrong length", badLength, "bad offset"},
        {"empty file", {}, "truncated header"},
    };
    for (const Case& c : cases) {
        const std::string path = SaveBytes("damaged.pack", c.bytes);
        // Both verbs have to load the file first, so both must give the loader's message and the
        // path.
        for (const char* verb : {"check", "list"}) {
            const Outcome outcome = RunCommand(std::string("pack ") + verb + " " + path);
            EXPECT_EQ(outcome.status, 1) << c.what << " " << verb << ": " << outcome.output;
            EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.what << ": " << outcome.output;
            EXPECT_NE(outcome.output.find(path), std::string::npos) << c.what << ": " << outcome.output;
        }
    }
}

// Well-formed files whose blocks the library would refuse or never reach.
TEST_F(PackCommand, CheckNamesBadBlocksAndMissingIds) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*edit)(Pack* pack);
        const char* message;
    };
    // Each edit breaks one rule, and the message shows which. Removing the last byte of block 1100
    // leaves the 5073 bytes reported. In block 1401, axis 0 starts at byte 76, so byte 76 + 5 is
    // the position 5 named. Level 71 is one past the top of 30..70. The const_casts are needed
    // because FindBlock returns a pointer to const; the pack being edited is itself not const.
    const Case cases[] = {
        {"matrix missing", [](Pack* p) { std::erase_if(p->blocks, [](const PackBlock& b) { return b.id == 420; }); },
         "requested 501 position 1: refers to block 420, which the pack lacks"},
        {"colour table missing",
         [](Pack* p) { std::erase_if(p->blocks, [](const PackBlock& b) { return b.id == 1612; }); },
         "refers to block 1612, which the pack lacks"},
        {"no profile index", [](Pack* p) { std::erase_if(p->blocks, [](const PackBlock& b) { return b.id == 0; }); },
         "the pack has no profile index"},
        {"colour table cut short",
         [](Pack* p) { const_cast<PackBlock*>(FindBlock(*p, BlockSpace::Requested, 1100))->bytes.pop_back(); },
         "requested 1100: colour table length 5073"},
        {"axis not increasing",
         [](Pack* p) { const_cast<PackBlock*>(FindBlock(*p, BlockSpace::Requested, 1401))->bytes[76 + 5] = 1; },
         "requested 1401: colour table axis 0 does not increase at position 5"},
        {"grid count 31",
         [](Pack* p) { const_cast<PackBlock*>(FindBlock(*p, BlockSpace::Requested, 402))->bytes[0] = 31; },
         "requested 402: grid count 31"},
        {"matrix too large",
         [](Pack* p) { const_cast<PackBlock*>(FindBlock(*p, BlockSpace::Requested, 421))->bytes[1] = 255; },
         "requested 421: dither matrix of 65536 cells"},
        {"id list without end word",
         [](Pack* p) { const_cast<PackBlock*>(FindBlock(*p, BlockSpace::Requested, 503))->bytes.resize(8); },
         "requested 503: id list has no 0xFFFF end word"},
        {"calibration level out of range",
         [](Pack* p) { const_cast<PackBlock*>(FindBlock(*p, BlockSpace::Table, 512))->bytes[4] = 71; },
         "table 512: calibration level 71 of channel 0 outside 30..70"},
        {"kind in the wrong place",
         [](Pack* p) { const_cast<PackBlock*>(FindBlock(*p, BlockSpace::Requested, 990))->id = 991; },
         "requested 991: a current-levels must be requested 990"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one edit cannot cause the next case's message.
        Pack pack = DefaultPack();
        c.edit(&pack);
        const Outcome outcome = RunCommand("pack check " + SavePack("edited.pack", pack));
        EXPECT_EQ(outcome.status, 1) << c.what << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.what << ": " << outcome.output;
    }
}

TEST_F(PackCommand, CheckDrivesTheLibraryAndReportsARefusedSequence) {
    // A well-formed table whose header sets a dot-size class the halftone
    // setup refuses (768), found only by driving the sequence.
    Pack pack = DefaultPack();
    // A reference into the pack, so that the change below reaches the file SavePack writes.
    std::vector<uint8_t>& table = const_cast<PackBlock*>(FindBlock(pack, BlockSpace::Requested, 1102))->bytes;
    // 300 is 256 + 44: only the low byte is set here, and the high byte must already be 1. A new
    // default table 1102 could break that.
    table[49] = 44;  // densityLow 300
    const Outcome outcome = RunCommand("pack check " + SavePack("refused.pack", pack));
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("table 1102"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("768"), std::string::npos) << outcome.output;
}

// Takes one block through the commands in turn: extracted to a file, added to a copy of the pack
// under the unused id 1700, then shown from there. Each step uses the file the one before it left.
TEST_F(PackCommand, ExtractAddAndShowRoundTrip) {
    const std::string block = Path("table.bin");
    Outcome outcome = RunCommand("pack extract @default 1610 -o " + block);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(block, &bytes, &error)) << error;
    EXPECT_EQ(bytes, FindBlock(DefaultPack(), BlockSpace::Requested, 1610)->bytes);

    const std::string pack = SavePack("copy.pack", DefaultPack());
    outcome = RunCommand("pack add " + pack + " --id 1700 --kind color-table --name extra " + block);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    Pack loaded;
    ASSERT_TRUE(LoadPackFile(pack, &loaded, &error)) << error;
    // Fatal, because the next line dereferences the result.
    ASSERT_NE(FindBlock(loaded, BlockSpace::Requested, 1700), nullptr);
    EXPECT_EQ(FindBlock(loaded, BlockSpace::Requested, 1700)->bytes, bytes);

    outcome = RunCommand("pack show " + pack + " 1700");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("kind 50, type 1, 17 points per axis, 6 channels"), std::string::npos)
        << outcome.output;
    EXPECT_NE(outcome.output.find("gray override:"), std::string::npos) << outcome.output;

    // A block that is no valid table of its kind is refused, the pack left as it was.
    outcome = RunCommand("pack add " + pack + " --id 1701 --kind halftone-grid " + block);
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("no valid halftone-grid"), std::string::npos) << outcome.output;
    ASSERT_TRUE(LoadPackFile(pack, &loaded, &error)) << error;
    // Block 1610's bytes are a colour table, so adding them as a halftone grid must fail and id
    // 1701 must be absent after reloading.
    EXPECT_EQ(FindBlock(loaded, BlockSpace::Requested, 1701), nullptr);
}

TEST_F(PackCommand, ShowDecodesEachKind) {
    struct Case {
        const char* arguments;
        const char* expected;
    };
    // Block 0 comes twice to check two parts of its listing. Ids are looked up among the requested
    // blocks unless --table is given, as for 512.
    for (const Case& c :
         {Case{"0", "70 records"}, Case{"0", "media:    0=Plain  1=Glossy"}, Case{"501", "0: 401  grid"},
          Case{"401", "32 breakpoints: 0 "}, Case{"423", "64 x 64 = 4096 cells, values 0 .. 4095, a permutation"},
          Case{"512 --table", "code 1, 6 channels, reference levels 50 50 50 50 50 50"},
          Case{"990", "levels 47 50 53 50 44 50"}, Case{"910", "curve 10:  64 128 192"}}) {
        const Outcome outcome = RunCommand(std::string("pack show @default ") + c.arguments);
        EXPECT_EQ(outcome.status, 0) << c.arguments << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(c.expected), std::string::npos) << c.arguments << ": " << outcome.output;
    }
    // An id the pack lacks is a failure with status 1, not a usage error.
    const Outcome missing = RunCommand("pack show @default 12345");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no requested 12345 block"), std::string::npos) << missing.output;
}

TEST_F(PackCommand, UsageErrorsExitWith2AndHelpWith0) {
    // Some lines lack something required: a pack to list, an output for extract, a source for
    // make-table. The others give sizes make-matrix refuses; 256x256 would make 65536 cells, the
    // count pack check also rejects. The output x is a relative path, so a line wrongly accepted
    // could leave a file in the working directory.
    for (const char* arguments :
         {"pack", "pack frobnicate x", "pack list", "pack extract @default 0", "make-matrix --size 100x64 -o x",
          "make-matrix --size 64x255 -o x", "make-matrix --size 256x256 -o x", "make-table -o x"}) {
        EXPECT_EQ(RunCommand(arguments).status, 2) << arguments;
    }
    for (const char* arguments :
         {"pack --help", "pack check --help", "pack add --help", "make-matrix --help", "make-table --help"}) {
        const Outcome outcome = RunCommand(arguments);
        EXPECT_EQ(outcome.status, 0) << arguments;
        EXPECT_NE(outcome.output.find("sontra52"), std::string::npos) << arguments;
    }
}

// The size is not square, so that swapped width and height would show.
TEST_F(PackCommand, MakeMatrixWritesTheSamePermutationForTheSameSeed) {
    ASSERT_EQ(RunCommand("make-matrix --size 64x32 --seed 5 -o " + Path("a.bin")).status, 0);
    ASSERT_EQ(RunCommand("make-matrix --size 64x32 --seed 5 -o " + Path("b.bin")).status, 0);
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(Path("a.bin"), &a, &error)) << error;
    ASSERT_TRUE(ReadWholeFile(Path("b.bin"), &b, &error)) << error;
    EXPECT_EQ(a, b);
    DitherMatrix matrix;
    ASSERT_TRUE(DecodeMatrix(a, &matrix, &error)) << error;
    EXPECT_EQ(matrix.width, 64);
    EXPECT_EQ(matrix.height, 32);
    // 64 x 32 makes 2048 cells, which must hold each value from 0 to 2047 exactly once.
    EXPECT_TRUE(IsPermutation(matrix));
}

TEST_F(PackCommand, MakeTableFromTheModelProfileGivesTablesTheLibraryAccepts) {
    const std::string profile = Path("model.icc");
    // The command makes its own profile, so the test needs no ICC file from outside.
    ASSERT_EQ(RunCommand("make-table --make-profile -o " + profile).status, 0);
    for (const char* variant : {"", "--light-inks --points 9 --dot-class 250"}) {
        const std::string table = Path("table.bin");
        const Outcome outcome = RunCommand("make-table --icc " + profile + " " + variant + " -o " + table);
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        std::vector<uint8_t> bytes;
        ColorTable decoded;
        std::string error;
        ASSERT_TRUE(ReadWholeFile(table, &bytes, &error)) << error;
        ASSERT_TRUE(DecodeColorTable(bytes, &decoded, &error)) << error;
        // The expected shape follows from the variant: six channels and 9 points with light inks,
        // otherwise four channels and 17 points.
        const bool six = std::string(variant).find("light") != std::string::npos;
        EXPECT_EQ(decoded.channels, six ? 6 : 4) << variant;
        const int n = static_cast<int>(decoded.axis.size());
        EXPECT_EQ(n, six ? 9 : 17) << variant;
        // The last gray node is white, where no channel may lay down more than a trace of ink.
        for (int c = 0; c < decoded.channels; ++c) EXPECT_LE(GrayNode(decoded, n - 1)[c], 2) << variant << " white";
        // Black is the last channel. Going from node 0 towards white it may stay level or fall but
        // not rise, so 17 points give 16 comparisons.
        for (int j = 1; j < n; ++j) {
            EXPECT_LE(GrayNode(decoded, j)[decoded.channels - 1], GrayNode(decoded, j - 1)[decoded.channels - 1])
                << variant << ": black along gray at " << j;
        }
        // Node 0 is the dark end. Without this check a table with no black ink at all would pass
        // the loop above.
        EXPECT_GT(GrayNode(decoded, 0)[decoded.channels - 1], 150) << variant;
    }
    // The command line is complete, so the missing profile must give status 1 and not 2.
    const Outcome bad = RunCommand("make-table --icc " + Path("missing.icc") + " -o " + Path("x.bin"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("missing.icc"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace sontra52::tools

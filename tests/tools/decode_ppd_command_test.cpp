// sontra52 decode and sontra52 ppd through the real binary: decode turns
// every page into the planes as written and keeps the pages before a
// damage; ppd names the pack it was given; both refuse bad command lines.
#include <gtest/gtest.h>

#include <cstdio>

#include "command_fixtures.h"
#include "cups/plane_stream.h"
#include "image/image.h"
#include "image_fixtures.h"

namespace sontra52::tools {
namespace {

using testing::ScratchDir;

using testing::CommandRun;
using testing::ReadText;

// Both output streams land in out.txt and err.txt of the scratch directory, and the shell's
// redirection truncates them on each call. A test that runs the command twice must therefore keep
// the earlier CommandRun, not go back to the files. args reaches the shell unquoted, which lets a
// caller add a redirection such as "< job.planes", but a path with a space in it would split in
// two.
CommandRun Command(const ScratchDir& dir, const std::string& args) {
    CommandRun run =
        testing::RunCommandLine(std::string(SONTRA52_COMMAND) + " " + args, dir.File("out.txt"), dir.File("err.txt"));
    run.out = ReadText(dir.File("out.txt"));
    return run;
}

// The tests lean on the order EngineInkOrder gives: with six planes index 0 must be cyan and index
// 5 light magenta, with one plane index 0 must be black. The mode name and the 360 dpi come back
// in the text that decode prints.
PlanePage Page(uint32_t width, uint32_t height, int32_t planes) {
    PlanePage page;
    page.width = width;
    page.height = height;
    page.xResolution = page.yResolution = 360;
    page.paperWidth = width;
    page.paperHeight = height;
    page.densityLow = 350;
    page.densityHigh = 75;
    page.inks = EngineInkOrder(planes);
    page.modeName = "test-mode";
    return page;
}

// Plane k of row y: a pattern of its own per plane and row.
uint8_t PatternByte(size_t k, uint32_t y, size_t i) { return static_cast<uint8_t>((k * 37 + y * 11 + i * 5) * 29); }

// A stream of a six-plane page and a one-plane page, as bytes.
std::vector<uint8_t> TwoPageStream(const ScratchDir& dir) {
    // The stem of this name returns in the output names, so job.planes gives job-1-cyan.png.
    const std::string path = dir.File("job.planes");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    PlaneStreamWriter writer;
    std::string error;
    EXPECT_TRUE(StartPlaneStream(file, &writer, &error));
    // 21 dots do not fill whole bytes and 16 do, so the two pages cover a row with unused trailing
    // bits and a row without.
    for (const PlanePage& page : {Page(21, 5, 6), Page(16, 3, 1)}) {
        EXPECT_TRUE(StartPlanePage(&writer, page, &error)) << error;
        const size_t rowBytes = PlaneRowBytes(page);
        for (uint32_t y = 0; y < page.height; ++y) {
            // One buffer holds a whole row of the page with its planes end to end: plane k starts
            // at k * rowBytes. The pattern also fills the bits past the page width, which the
            // tests never compare.
            std::vector<uint8_t> row(rowBytes * page.inks.size());
            for (size_t k = 0; k < page.inks.size(); ++k) {
                for (size_t i = 0; i < rowBytes; ++i) row[k * rowBytes + i] = PatternByte(k, y, i);
            }
            EXPECT_TRUE(WritePlaneRow(&writer, row.data(), rowBytes, &error));
        }
        EXPECT_TRUE(FinishPlanePage(&writer, &error));
    }
    EXPECT_TRUE(FinishPlaneStream(&writer, &error));
    // Closing flushes what stdio still buffers. ReadText opens the file again by name and could
    // otherwise see a shortened stream.
    std::fclose(file);
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(DecodeCommand, EveryPageBecomesItsPlanesAndAProof) {
    ScratchDir dir;
    // Only the file job.planes matters here, so the returned bytes are dropped.
    TwoPageStream(dir);
    const CommandRun run = Command(dir, "decode " + dir.File("job.planes") + " -o " + dir.File("out"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("page 1: test-mode, 21 x 5 dots at 360 dpi"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("page 2: test-mode, 16 x 3 dots"), std::string::npos) << run.out;
    struct Plane {
        const char* file;
        size_t k;
        uint32_t width;
        uint32_t height;
    };
    // The first and last plane of the colour page and the only plane of the second. k counts
    // within a page, which is why cyan and black both have 0.
    for (const Plane& p : {Plane{"job-1-cyan.png", 0, 21, 5}, Plane{"job-1-light-magenta.png", 5, 21, 5},
                           Plane{"job-2-black.png", 0, 16, 3}}) {
        Image image;
        std::string error;
        ASSERT_TRUE(ReadImageFile(dir.File("out/") + p.file, &image, &error)) << p.file << ": " << error;
        ASSERT_EQ(image.width, static_cast<int32_t>(p.width));
        ASSERT_EQ(image.height, static_cast<int32_t>(p.height));
        for (uint32_t y = 0; y < p.height; ++y) {
            for (uint32_t x = 0; x < p.width; ++x) {
                // The leftmost dot is the highest bit of its byte. In plane 0, row 0, byte 1 is 5
                // * 29 = 145, binary 10010001: x = 10 reads bit 5 and finds no dot, x = 11 reads
                // bit 4 and finds one.
                const bool dot = (PatternByte(p.k, y, x / 8) >> (7 - x % 8)) & 1;
                // A printed dot reads back as pixel value 0, and unprinted paper as something
                // else.
                ASSERT_EQ(image.pixels[y * p.width + x] == 0, dot) << p.file << " at " << x << ", " << y;
            }
        }
    }
    for (const char* proof : {"job-1-proof.png", "job-2-proof.png"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.File("out/") + proof)) << proof;
    }
    // From standard input, as at the end of a pipe.
    const CommandRun piped = Command(dir, "decode - -o " + dir.File("piped") + " < " + dir.File("job.planes"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("standard input page 2: test-mode"), std::string::npos) << piped.out;
    // ReadText returns an empty string for a file that is not there, but the right-hand file was
    // decoded above, so two absent files cannot pass as equal.
    EXPECT_EQ(ReadText(dir.File("piped/stream-2-black.png")), ReadText(dir.File("out/job-2-black.png")));
}

TEST(DecodeCommand, DamageEndsTheRunAndKeepsTheEarlierPages) {
    ScratchDir dir;
    std::vector<uint8_t> bytes = TwoPageStream(dir);
    // The end and checksum take 12 of the 16 bytes, so 4 bytes of row data go too and page 2
    // cannot be completed.
    bytes.resize(bytes.size() - 16);  // 8 end, 4 checksum, then into the last row
    testing::WriteBytes(dir.File("cut.planes"), bytes);
    const CommandRun run = Command(dir, "decode " + dir.File("cut.planes") + " -o " + dir.File("out"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cut.planes: the stream ends inside page 2"), std::string::npos) << run.err;
    // The six planes and the proof of page 1, with nothing of page 2, not even a partial file.
    // Vector equality depends on order, so the names stand alphabetically.
    EXPECT_EQ(dir.Entries("out"), (std::vector<std::string>{"cut-1-black.png", "cut-1-cyan.png", "cut-1-light-cyan.png",
                                                            "cut-1-light-magenta.png", "cut-1-magenta.png",
                                                            "cut-1-proof.png", "cut-1-yellow.png"}));
}

TEST(DecodeAndPpdCommands, BadCommandLinesGiveOneMessage) {
    ScratchDir dir;
    // The file exists and can be read, so the refusal has to come from its content.
    testing::WriteBytes(dir.File("text.planes"),
                        {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'});
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    // Status 2 goes with a malformed command line, status 1 with a file that is missing or
    // unusable. a.planes and b.planes are never created, yet that case expects 2: the surplus
    // argument has to be reported ahead of the absent files.
    const Case cases[] = {
        {"decode " + dir.File("text.planes"), 2, "needs a stream and an output directory"},
        {"decode -o " + dir.File("out"), 2, "needs a stream and an output directory"},
        {"decode a.planes b.planes -o " + dir.File("out"), 2, "decode takes one stream"},
        {"decode " + dir.File("missing.planes") + " -o " + dir.File("out"), 1, "missing.planes: No such file"},
        {"decode " + dir.File("text.planes") + " -o " + dir.File("out"), 1, "text.planes: not a Sontra52 plane stream"},
        {"ppd", 2, "ppd needs an output directory"},
        {"ppd -o " + dir.File("ppd") + " --pack " + dir.File("missing.pack"), 1, "missing.pack"},
        {"ppd -o " + dir.File("ppd") + " extra", 2, "unexpected argument 'extra'"},
    };
    for (const Case& c : cases) {
        const CommandRun run = Command(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    }
    // Checked once after the loop, because the cases share these output directories and no refusal
    // may leave a file in them.
    EXPECT_TRUE(dir.Entries("out").empty());
    EXPECT_TRUE(dir.Entries("ppd").empty());
}

TEST(PpdCommand, APackGivenByPathIsNamedAbsolutely) {
    ScratchDir dir;
    std::filesystem::copy_file(SONTRA52_DEFAULT_PACK_PATH, dir.File("studio.pack"));
    // The cd makes studio.pack a relative path that resolves only from the scratch directory, so
    // the full path expected below has to be worked out by the command itself. SONTRA52_COMMAND
    // must still be found after the change of directory.
    const std::string line = "cd " + dir.Path().string() + " && " + SONTRA52_COMMAND + " ppd --pack studio.pack -o ppd";
    ASSERT_EQ(std::system((line + " > /dev/null").c_str()), 0);
    EXPECT_EQ(dir.Entries("ppd"),
              (std::vector<std::string>{"sontra52-4ink.ppd", "sontra52-6ink.ppd", "sontra52-black.ppd"}));
    const std::string ppd = ReadText(dir.File("ppd/sontra52-6ink.ppd"));
    EXPECT_NE(ppd.find("*Sontra52Pack: \"" + dir.File("studio.pack") + "\"\n"),
              std::string::npos);  // The built-in pack is the filter's own: no path to name.
    const std::string builtIn = std::string(SONTRA52_COMMAND) + " ppd -o " + dir.File("builtin") + " > /dev/null";
    ASSERT_EQ(std::system(builtIn.c_str()), 0);
    EXPECT_EQ(ReadText(dir.File("builtin/sontra52-6ink.ppd")).find("Sontra52Pack"), std::string::npos);
}

}  // namespace
}  // namespace sontra52::tools

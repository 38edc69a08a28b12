// The print command through the real binary: command-line and input errors
// give one message, a non-zero status and no files; flat patches come out
// with the dot densities the colour table and dot-size class imply.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/session.h"
#include "image/image.h"
#include "image_fixtures.h"
#include "internal/sontra52_code_path.h"
#include "print/pack_option.h"
#include "print/print_modes.h"
#include "scoped_environment.h"

namespace sontra52::tools {
namespace {

using sontra52::testing::ScopedEnvironment;
using testing::ScratchDir;

// Holds what one finished command left behind. The status stays -1 unless the process exited by
// itself, so it cannot be mistaken for a real exit status, which lies between 0 and 255.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Gives the whole file as bytes, and an empty string when the file cannot be opened. Two missing
// files would therefore compare equal, so the tests that compare outputs first assert the exit
// status.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments reach the shell unquoted: spaces split them, and a caller may append a redirection
// such as " < file" to feed standard input. Both output streams go to fixed names in the scratch
// directory, so two runs must not share one directory at the same time.
CommandRun RunCommand(const ScratchDir& dir, const std::string& args) {
    const std::string command =
        std::string(SONTRA52_COMMAND) + " " + args + " > " + dir.File("stdout.txt") + " 2> " + dir.File("stderr.txt");
    CommandRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code; on Linux an exit code of 1 arrives as
    // 256. The macros unpack it, and an end other than a normal exit becomes -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(dir.File("stdout.txt"));
    run.err = ReadText(dir.File("stderr.txt"));
    // The capture files go away before the caller looks, so they do not show up among the files a
    // test finds in the scratch directory.
    std::filesystem::remove(dir.File("stdout.txt"));
    std::filesystem::remove(dir.File("stderr.txt"));
    return run;
}

// A flat raw PGM (one value) or PPM (three).
void WriteFlat(const std::string& path, int width, int height, const std::vector<uint8_t>& colour) {
    // The number of colour values picks the format: one gives P5, otherwise P6, so the vector must
    // hold one or three. {128} at 4 x 4 becomes "P5 4 4 255\n" and sixteen bytes of 128. The
    // single newline after 255 ends the header; the next byte is already a pixel.
    std::string bytes = std::string(colour.size() == 1 ? "P5 " : "P6 ") + std::to_string(width) + " " +
                        std::to_string(height) + " 255\n";
    for (int i = 0; i < width * height; ++i) bytes.append(colour.begin(), colour.end());
    testing::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A raw PPM whose colour changes across and down, so every band of a page
// gets different dots.
void WriteGradient(const std::string& path, int width, int height) {
    std::string bytes = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red follows x, green follows y and blue follows their sum, all within a byte. At 37
            // x 29 the last pixel (36, 28) gets 36 * 255 / 37 = 248, 28 * 255 / 29 = 246 and 64 *
            // 127 / 66 + 64 = 187, so the casts lose nothing.
            bytes += static_cast<char>(x * 255 / width);
            bytes += static_cast<char>(y * 255 / height);
            bytes += static_cast<char>((x + y) * 127 / (width + height) + 64);
        }
    }
    testing::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Dots of a plane PNG: its black pixels.
double Coverage(const std::string& path) {
    Image image;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in a void function.
    EXPECT_TRUE(ReadImageFile(path, &image, &error)) << error;
    // An unreadable picture leaves nothing to divide by; -1 lies outside the range of a share, 0
    // to 1, so the caller's comparison fails as well.
    if (image.pixels.empty()) return -1;
    const auto dots = std::count(image.pixels.begin(), image.pixels.end(), 0);
    return static_cast<double>(dots) / static_cast<double>(image.pixels.size());
}

TEST(PrintCommand, ErrorsGiveOneMessageAStatusAndNoFiles) {
    ScratchDir dir;
    WriteFlat(dir.File("flat.pgm"), 4, 4, {128});
    // A file that exists and can be read but has no image signature, so the content is rejected
    // rather than the path, unlike missing.png below.
    testing::WriteBytes(dir.File("bad.png"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const std::string out = " -o " + dir.File("out");
    const std::string flat = dir.File("flat.pgm");
    struct Case {
        std::string args;
        std::string message;
    };
    // Apart from the fault under test the arguments are meant to be acceptable, so that one fault
    // decides the message. A new case should keep to this, or another check may answer first. The
    // expected text is a part of the message, not the whole.
    const Case cases[] = {
        {"print" + out, "at least one input image"},
        {"print " + flat, "needs an output directory"},
        {"print " + dir.File("missing.png") + out, "cannot read " + dir.File("missing.png") + ": No such file"},
        {"print " + dir.File("bad.png") + out, "bad.png: not a PNG, JPEG, TIFF or PNM image"},
        {"print " + flat + out + " --mode no-such-mode", "unknown print mode 'no-such-mode'"},
        {"print " + flat + out + " --brightness 80", "bad value '80' for --brightness"},
        {"print " + flat + out + " --inks 3", "bad value '3' for --inks"},
        {"print " + flat + out + " --method halftone", "bad value 'halftone' for --method"},
        {"print " + flat + out + " --size 0x5", "bad value '0x5' for --size"},
        {"print " + flat + out + " --size 4x4 --page a4", "--size and --page exclude each other"},
        {"print " + flat + out + " --gamma 9", "bad value '9' for --gamma"},
        {"print " + flat + out + " --resolution 100x100", "no print mode of the pack fits --resolution 100;"},
        {"print " + flat + out + " --frobnicate", "unknown option '--frobnicate'"},
        {"print " + flat + out + " --mode", "option --mode needs a value"},
        {"print " + flat + " " + flat + out, "two inputs are named 'flat'"},
        {"print " + flat + out + " --pack " + dir.File("missing.pack"), "missing.pack"},
        {"print " + flat + out + " --page a9", "bad value 'a9' for --page (a4, letter, legal, "},
        {"print " + flat + out + " --page 10x15ft", "bad value '10x15ft' for --page"},
        {"print " + flat + out + " --fill", "--fill needs a paper size (--page PAPER)"},
        {"print " + flat + out + " --margins 5mm", "--margins needs a paper size"},
        {"print " + flat + out + " --page a4 --fit --fill", "--fit and --fill exclude each other"},
        {"print " + flat + out + " --page a4 --ppi 300 --scale 50", "--ppi and --scale exclude each other"},
        {"print " + flat + out + " --page a4 --scale 0", "bad value '0' for --scale"},
        {"print " + flat + out + " --page a4 --ppi abc", "bad value 'abc' for --ppi"},
        {"print " + flat + out + " --page a4 --margins 1,2", "bad value '1,2' for --margins"},
        {"print " + flat + out + " --page 4x6 --margins 3in", "the margins leave nothing of the paper"},
        {"print - -" + out, "standard input (-) can be read only once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Standard input is always the flat patch, so a case that reads "-" finds data at once and
        // cannot wait on a terminal.
        const CommandRun run = RunCommand(dir, c.args + " < " + flat);
        EXPECT_NE(run.status, 0);
        // rfind with position 0 tests for a prefix: it looks at the start of the text and nowhere
        // else.
        EXPECT_EQ(run.err.rfind("sontra52: ", 0), 0u) << run.err;
        // Exactly one newline means one line of message, with no usage text or second error after
        // it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The cases share one scratch directory, so the output directory must stay absent through
        // all of them; one created by an earlier case would fail the later ones too.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    }
}

// "@default" names the built-in pack wherever a command reads one.
TEST(PrintCommand, AtDefaultIsTheBuiltInPackInEveryCommand) {
    ScratchDir dir;
    const CommandRun plain = RunCommand(dir, "modes");
    const CommandRun named = RunCommand(dir, "modes --pack @default");
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, plain.out);
    WriteFlat(dir.File("flat.pgm"), 4, 4, {128});
    const CommandRun print =
        RunCommand(dir, "print " + dir.File("flat.pgm") + " -o " + dir.File("out") + " --pack @default --quiet");
    EXPECT_EQ(print.status, 0) << print.err;
    // demo gets past the pack and fails only where it writes.
    testing::WriteBytes(dir.File("file"), {1});
    // The parent of the requested directory is a regular file, so creating it fails whatever the
    // user's permissions are.
    const CommandRun demo = RunCommand(dir, "demo " + dir.File("file/sub") + " --pack @default --quiet");
    EXPECT_NE(demo.status, 0);
    EXPECT_EQ(demo.err.find("@default"), std::string::npos) << demo.err;
    EXPECT_NE(demo.err.find("cannot create the directory"), std::string::npos) << demo.err;
    const Pack* pack = nullptr;
    Pack storage;
    std::string error;
    ASSERT_TRUE(ResolvePack("@default", &storage, &pack, &error)) << error;  // what bench reads through
    // Compares addresses, not contents: the built-in pack itself is handed out, not a copy placed
    // in storage.
    EXPECT_EQ(pack, &DefaultPack());
}

TEST(PrintCommand, HelpDescribesTheCommand) {
    ScratchDir dir;
    for (const char* command : {"print", "demo", "modes", "bench"}) {
        // Help counts as success: the usage goes to standard output and the status is 0.
        const CommandRun run = RunCommand(dir, std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find(std::string("usage: sontra52 ") + command), std::string::npos) << run.out;
    }
}

// The JSON of bench names every engine set-up once, with finite figures, and
// is one object; a short run keeps it cheap.
TEST(PrintCommand, BenchJsonListsEveryEngine) {
    ScratchDir dir;
    const CommandRun run = RunCommand(dir, "bench --json --no-page --repeat 1 --width 64 --rows 4 --seconds 0.001");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes, &error)) << error;
    // The expected names come from the library's own mode list, so the test follows the pack. The
    // search text runs on into the next key, which ties the name to an engine entry and stops it
    // from matching as the start of a longer name.
    for (const PrintModeChoice* m : EngineModes(modes)) {
        EXPECT_NE(run.out.find("{\"mode\": \"" + m->name + "\", \"colourSetupMs\""), std::string::npos) << m->name;
    }
    size_t entries = 0;
    for (size_t at = run.out.find("\"ofFloor\": "); at != std::string::npos;
         at = run.out.find("\"ofFloor\": ", at + 1)) {
        // The search text is 11 characters long, so the number starts at at + 11. strtod gives 0
        // when no number stands there, which the next check rejects.
        const double ratio = std::strtod(run.out.c_str() + at + 11, nullptr);
        EXPECT_GT(ratio, 0) << run.out.substr(at, 30);
        ++entries;
    }
    // Together with the names found above, an equal count rules out a surplus entry.
    EXPECT_EQ(entries, EngineModes(modes).size());
    // These two searches cover the whole output, so a key or mode name containing "nan" or "inf"
    // would fail them as well.
    EXPECT_EQ(run.out.find("nan"), std::string::npos);
    EXPECT_EQ(run.out.find("inf"), std::string::npos);
    EXPECT_EQ(run.out.front(), '{');
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n");
    // A rough balance check, not a parse: braces inside strings would count too.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '{'), std::count(run.out.begin(), run.out.end(), '}'));
}

// bench names the path the library takes, reading the environment as the
// library does: SONTRA52_FORCE_SCALAR with any value but "" or "0" forces the
// reference; SONTRA52_CODE_PATH_LIMIT caps the path by name, and a name it
// does not know caps it at the reference.
TEST(PrintCommand, BenchReportsTheLibrarysCodePath) {
    struct Case {
        const char* force;  // nullptr: unset
        const char* limit;  // nullptr: unset
        bool forced;        // the reference, whatever the limit
        CodePath cap;       // the highest path the limit allows
    };
    const CodePath supported = SupportedCodePath();
    // std::system passes this process's environment on to the command, so values set here reach
    // bench without being part of its command line.
    const ScopedEnvironment environment({"SONTRA52_FORCE_SCALAR", "SONTRA52_CODE_PATH_LIMIT"});
    ScratchDir dir;
    // "No limit" is written as the highest path, because the minimum taken below then leaves the
    // supported path unchanged. This relies on the enumerators rising from kReference to kAvx512;
    // a path added above kAvx512 would have to take its place here.
    constexpr CodePath kNone = CodePath::kAvx512, kRef = CodePath::kReference;
    // The less obvious rows: "00" forces the reference because just the exact text "0" or an empty
    // value leaves the variable off, and "AVX2" caps at the reference because path names are
    // matched with their case.
    for (const Case& c :
         {Case{nullptr, nullptr, false, kNone}, Case{"", nullptr, false, kNone}, Case{"0", nullptr, false, kNone},
          Case{"1", nullptr, true, kNone}, Case{"yes", nullptr, true, kNone}, Case{"00", nullptr, true, kNone},
          Case{nullptr, "", false, kNone}, Case{nullptr, "avx2", false, CodePath::kAvx2},
          Case{nullptr, "sse4.1", false, CodePath::kSse41}, Case{nullptr, "reference", false, kRef},
          Case{"0", "avx512", false, kNone}, Case{"1", "avx512", true, kNone}, Case{nullptr, "AVX2", false, kRef},
          Case{nullptr, "fast", false, kRef}}) {
        ScopedEnvironment::Set("SONTRA52_FORCE_SCALAR", c.force);
        ScopedEnvironment::Set("SONTRA52_CODE_PATH_LIMIT", c.limit);
        const std::string label = std::string("force ") + (c.force == nullptr ? "unset" : c.force) + ", limit " +
                                  (c.limit == nullptr ? "unset" : c.limit);
        const CommandRun run = RunCommand(dir, "bench --json --no-page --repeat 1 --width 64 --rows 4 --seconds 0.001");
        ASSERT_EQ(run.status, 0) << label << ": " << run.err;
        // Forcing wins over the limit; otherwise the lower of cap and supported path is expected.
        // On a machine that supports up to AVX2, a limit of "avx512" still gives the AVX2 path,
        // while "sse4.1" gives the SSE4.1 path.
        const std::string path = c.forced ? "reference" : CodePathName(c.cap < supported ? c.cap : supported);
        EXPECT_NE(run.out.find("\"libraryPath\": \"" + path + "\""), std::string::npos) << label << "\n" << run.out;
        EXPECT_NE(run.out.find(std::string("\"forceScalar\": ") + (c.forced ? "true" : "false")), std::string::npos)
            << label;
        const CommandRun text = RunCommand(dir, "bench --no-page --repeat 1 --width 64 --rows 4 --seconds 0.001");
        // The space after the name stops a longer path name with the same beginning from passing.
        EXPECT_EQ(text.out.rfind("library path: " + path + " ", 0), 0u) << label << "\n" << text.out;
    }
}

// Gives each test a fresh scratch directory and the built-in pack's mode list, since GoogleTest
// builds a new fixture object per test. Tests name a mode by prefix through Mode, and
// ExpectedShare supplies the density a flat patch should reach.
class PrintedPatch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests do not start on
        // a list that could not be read.
        ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes_, &error)) << error;
    }
    // Returns the first mode whose name starts with the prefix, so list order decides between
    // several matches. The reference points into modes_, which must not change while it is held.
    // Without a match the test is marked failed and goes on with the first mode.
    const PrintModeChoice& Mode(const std::string& prefix) {
        for (const PrintModeChoice& m : modes_) {
            if (m.name.rfind(prefix, 0) == 0) return m;
        }
        ADD_FAILURE() << prefix;
        return modes_.front();
    }
    // The share of cells a level gets dots in: i / D[i] by the dot values
    // of the colour table's dot-size class.
    static double ExpectedShare(const CmLut& lut, int level) {
        // The divisor moves from 2.55 * densityLow at level 0 to 2.55 * densityHigh at level 255,
        // with the square of the distance from 255. With densities 300 and 100, level 128 gives
        // (16129 * 200 + 1) / 255 = 12650, plus 25500, over 100 = 381, a share of 128 / 381 =
        // 0.336. The integer divisions truncate, so their order matters.
        const int d =
            (((255 - level) * (255 - level) * (lut.densityLow - lut.densityHigh) + 1) / 255 + 255 * lut.densityHigh) /
            100;
        return static_cast<double>(level) / d;
    }
    ScratchDir dir_;
    std::vector<PrintModeChoice> modes_;
};

TEST_F(PrintedPatch, WhitePaperGetsNoDotInAnyEngine) {
    WriteFlat(dir_.File("white.ppm"), 8, 8, {255, 255, 255});
    for (const PrintModeChoice* m : EngineModes(modes_)) {
        SCOPED_TRACE(m->name);
        const CommandRun run = RunCommand(dir_, "print " + dir_.File("white.ppm") + " -o " + dir_.File(m->name) +
                                                    " --size 200x64 --quiet --mode " + m->name);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& ink : InkNames(m->inks)) {
            // Compared exactly, without a tolerance: a single dot fails, and so does the -1 of an
            // empty picture.
            EXPECT_EQ(Coverage(dir_.File(m->name + "/white-" + ink + ".png")), 0.0) << ink;
        }
        std::vector<std::string> expected;
        for (const std::string& ink : InkNames(m->inks)) expected.push_back("white-" + ink + ".png");
        expected.push_back("white-proof.png");
        std::sort(expected.begin(), expected.end());
        // The complete listing is compared, one plane per ink plus the proof, so a surplus file
        // fails just as a missing one does.
        EXPECT_EQ(dir_.Entries(m->name), expected);  // no temporaries left behind
    }
}

TEST_F(PrintedPatch, GrayPatchesHaveTheDotDensityTheirTablesImply) {
    struct Case {
        const char* mode;
        double tolerance;  // the dither matrix tiles the page exactly; diffusion wanders a little
    };
    for (const Case& c : {Case{"gray-black-dither-720", 0.005}, Case{"gray-black-diffusion-720", 0.02},
                          Case{"gray-black-diffusion-1440x720", 0.02}}) {
        const PrintModeChoice& m = Mode(c.mode);
        SessionOptions options;
        options.settings = m.settings;
        options.mode = m.mode;
        // Matches the 256 dots across that the command is given through --size below.
        options.mode.lineWidth = 256;
        Session session;
        std::string error;
        ASSERT_TRUE(OpenSession(DefaultPack(), options, &session, &error)) << error;
        // Copied out because the table is reached through the session, which is closed on the next
        // line.
        const CmLut lut = *session.lut;
        CloseSession(&session);
        for (int value : {192, 128, 64}) {
            SCOPED_TRACE(std::string(c.mode) + " at " + std::to_string(value));
            WriteFlat(dir_.File("gray.pgm"), 16, 16, {static_cast<uint8_t>(value)});
            const CommandRun run = RunCommand(dir_, "print " + dir_.File("gray.pgm") + " -o " + dir_.File("out") +
                                                        " --size 256x256 --mode " + m.name);
            ASSERT_EQ(run.status, 0) << run.err;
            // The gray value is first mapped to a black level, then the level to a share of cells.
            // Over 256 x 256 = 65536 cells a tolerance of 0.005 allows about 328 dots either way,
            // and 0.02 about 1310.
            EXPECT_NEAR(Coverage(dir_.File("out/gray-black.png")), ExpectedShare(lut, lut.grayToBlack[value]),
                        c.tolerance);
        }
    }
}

// Dots of a 1-bit plane PNG in each half of the page.
struct Halves {
    // A dot counts once in top or bottom and once in left or right, so both pairs add up to the
    // same total.
    double top = 0, bottom = 0, left = 0, right = 0;
};

Halves DotHalves(const std::string& path) {
    Image image;
    std::string error;
    EXPECT_TRUE(ReadImageFile(path, &image, &error)) << error;
    Halves h;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            // Pixels other than black are paper and are skipped. The cast makes the index
            // arithmetic size_t, so a large page cannot overflow 32 bits. With an odd height or
            // width the middle row or column falls to the bottom or right half.
            if (image.pixels[static_cast<size_t>(y) * image.width + x] != 0) continue;
            (y < image.height / 2 ? h.top : h.bottom) += 1;
            (x < image.width / 2 ? h.left : h.right) += 1;
        }
    }
    return h;
}

// A landscape picture, dark on its left half, on portrait A6 at 360 dpi:
// turned a quarter counter-clockwise its left edge lies at the bottom of the
// sheet; kept upright it stays on the left. Paper names ignore case, and
// standard input prints the same as the file.
TEST_F(PrintedPatch, PaperIsNamedInAnyCaseAndTheImageTurnsToIt) {
    std::string bytes = "P5 60 30 255\n";
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) bytes += static_cast<char>(x < 30 ? 0 : 255);
    }
    testing::WriteBytes(dir_.File("half.pgm"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const std::string mode = " --quiet --mode " + Mode("gray-black-dither-360").name;
    struct Case {
        const char* out;
        const char* options;
    };
    for (const Case& c : {Case{"lower", "--page a6"}, Case{"upper", "--page A6"},
                          Case{"pwg", "--page ISO_A6_105x148mm"}, Case{"upright", "--page a6 --no-rotate"}}) {
        const CommandRun run =
            RunCommand(dir_, "print " + dir_.File("half.pgm") + " -o " + dir_.File(c.out) + " " + c.options + mode);
        ASSERT_EQ(run.status, 0) << run.err;
        // A6 is 105 x 148 mm: 105 / 25.4 * 360 = 1488.2 and 148 / 25.4 * 360 = 2097.6, rounded to
        // 1488 x 2098. The sheet stays portrait in all four cases; turning affects the picture
        // alone.
        EXPECT_NE(run.out.find("1488 x 2098 dots"), std::string::npos) << run.out;
        const bool upright = std::string(c.out) == "upright";
        // Checks both directions: the note must appear when the picture was turned and must be
        // absent with --no-rotate.
        EXPECT_EQ(run.out.find(", turned a quarter to the paper\n") != std::string::npos, !upright) << run.out;
    }
    const Halves turned = DotHalves(dir_.File("lower/half-black.png"));
    // The + 1 keeps the bound meaningful when the top has no dots: the bottom then needs more than
    // 100, where a plain ratio would accept a single dot.
    EXPECT_GT(turned.bottom, 100 * (turned.top + 1));
    EXPECT_NEAR(turned.left, turned.right, 0.02 * turned.left);
    const Halves upright = DotHalves(dir_.File("upright/half-black.png"));
    EXPECT_GT(upright.left, 100 * (upright.right + 1));
    EXPECT_NEAR(upright.top, upright.bottom, 0.02 * upright.top);
    for (const char* same : {"upper", "pwg"}) {
        EXPECT_EQ(ReadText(dir_.File(std::string(same) + "/half-black.png")),
                  ReadText(dir_.File("lower/half-black.png")))
            << same;
    }
    const CommandRun piped =
        RunCommand(dir_, "print - -o " + dir_.File("piped") + " --page a6" + mode + " < " + dir_.File("half.pgm"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    // An input read from "-" has no file name to build on, so its planes are named after "stdin".
    EXPECT_EQ(ReadText(dir_.File("piped/stdin-black.png")), ReadText(dir_.File("lower/half-black.png")));
}

TEST_F(PrintedPatch, ParallelPagesMatchOneAtATime) {
    WriteFlat(dir_.File("a.pgm"), 40, 30, {100});
    WriteFlat(dir_.File("b.ppm"), 30, 40, {30, 140, 220});
    const std::string inputs = dir_.File("a.pgm") + " " + dir_.File("b.ppm");
    const std::string mode = " --mode " + Mode("photo-6ink-diffusion-720").name;
    ASSERT_EQ(RunCommand(dir_, "print " + inputs + " -o " + dir_.File("one") + mode).status, 0);
    const CommandRun parallel = RunCommand(dir_, "print " + inputs + " -o " + dir_.File("two") + mode + " -j 2");
    ASSERT_EQ(parallel.status, 0) << parallel.err;
    EXPECT_NE(parallel.out.find("light-magenta"), std::string::npos) << parallel.out;
    const std::vector<std::string> files = dir_.Entries("one");
    // Two pages, each with six ink planes and a proof: 2 * 7 = 14. Fixing the number also keeps
    // two empty listings from passing as equal.
    EXPECT_EQ(files.size(), 14u);
    EXPECT_EQ(files, dir_.Entries("two"));
    for (const std::string& file : files) {
        EXPECT_EQ(ReadText(dir_.File("one/" + file)), ReadText(dir_.File("two/" + file))) << file;
    }
}

// One page split over threads: scaling, halftoning (on band instances for a
// dither mode) and encoding at once must give the bytes of one thread.
TEST_F(PrintedPatch, ThreadsOnOnePageMatchOneThread) {
    // Neither side scales by a whole number: 301 / 37 is about 8.14 and 333 / 29 about 11.48. The
    // 333 rows do not divide evenly among four threads either, so uneven splits are covered.
    WriteGradient(dir_.File("page.ppm"), 37, 29);
    for (const char* prefix :
         {"photo-6ink-dither-720", "photo-6ink-diffusion-720", "gray-black-dither-720", "color-4ink-two-level"}) {
        const std::string mode = Mode(prefix).name;
        SCOPED_TRACE(mode);
        const std::string args = "print " + dir_.File("page.ppm") + " --size 301x333 --quiet --mode " + mode;
        ASSERT_EQ(RunCommand(dir_, args + " -o " + dir_.File("one") + " -j 1").status, 0);
        const CommandRun split = RunCommand(dir_, args + " -o " + dir_.File("four") + " -j 4");
        ASSERT_EQ(split.status, 0) << split.err;
        const std::vector<std::string> files = dir_.Entries("one");
        EXPECT_EQ(files.size(), static_cast<size_t>(Mode(prefix).inks + 1));
        EXPECT_EQ(files, dir_.Entries("four"));
        for (const std::string& file : files) {
            // EXPECT_TRUE on a comparison rather than EXPECT_EQ, so a mismatch reports the file
            // name without printing two PNG files as text.
            EXPECT_TRUE(ReadText(dir_.File("one/" + file)) == ReadText(dir_.File("four/" + file))) << file;
        }
        // The next mode writes to the same directories. Planes left over from a mode with more
        // inks would spoil its file count.
        std::filesystem::remove_all(dir_.File("one"));
        std::filesystem::remove_all(dir_.File("four"));
    }
}

}  // namespace
}  // namespace sontra52::tools

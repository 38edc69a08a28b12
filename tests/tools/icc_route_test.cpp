// The ICC route: make-table --icc converts with the intent and black-point
// compensation asked for, makes the table for a print mode's ink response,
// says what it wrote and how accurate it is; print --proof-profile proofs the
// planes through that profile; and a chart printed with such a table proofs
// close to LittleCMS's own soft proof of the profile.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <fstream>

#include "colour/dot_shares.h"
#include "colour/profile_proof.h"
#include "colour_fixtures.h"
#include "common/session.h"
#include "pack/color_table_block.h"
#include "pack/file_io.h"
#include "print/print_modes.h"

namespace sontra52::tools {
namespace {

using testing::Bytes;
using testing::CommandRun;
using testing::CreateGammaGray;
using testing::CreateWideRgb;
using testing::PatchChart;
using testing::ProofPatches;
using testing::RunSontra52;
using testing::SaveProfile;
using testing::ScratchDir;

// Ghostscript's CMYK output profile (Debian package ghostscript).
constexpr const char* kPrinterProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
// Tests below count on this mode having six channels and dot class 350.
constexpr const char* kMode = "photo-6ink-diffusion-720-plain-standard";

// A macro, because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper and the test would run on. It belongs at the top of a test body, before
// the profile is read.
#define REQUIRE_PRINTER_PROFILE()                                                                     \
    if (!std::filesystem::exists(kPrinterProfile)) {                                                  \
        GTEST_SKIP() << kPrinterProfile << " is missing: install Ghostscript (scripts/install-deps)"; \
    }

// EXPECT is used since ASSERT needs a function returning void. After a failure the test is marked
// failed but the caller carries on with whatever bytes there are.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(ReadWholeFile(path, &bytes, &error)) << error;
    return bytes;
}

// The colour table a mode of the built-in pack prints with.
int32_t TableOfMode(const std::string& name) {
    std::vector<PrintModeChoice> modes;
    std::string error;
    EXPECT_TRUE(ListPrintModes(DefaultPack(), &modes, &error)) << error;
    for (const PrintModeChoice& mode : modes) {
        if (mode.name == name) return mode.record.tableId;
    }
    // A misspelt or removed mode fails here by name, and the -1 only lets the function return.
    ADD_FAILURE() << "no mode " << name;
    return -1;
}

ColorTable ReadTable(const std::string& path) {
    ColorTable table;
    std::string error;
    EXPECT_TRUE(DecodeColorTable(ReadFileBytes(path), &table, &error)) << error;
    return table;
}

TEST(MakeTableIcc, ErrorsGiveOneMessageAndAStatus) {
    REQUIRE_PRINTER_PROFILE();
    ScratchDir dir;
    testing::WriteBytes(dir.File("gray.icc"), SaveProfile(CreateGammaGray(2.2)));
    testing::WriteBytes(dir.File("rgb.icc"), SaveProfile(CreateWideRgb()));
    // The cases built on this prefix, and the last one too, write to the same t.bin, so a file
    // left by one case would also fail those after it.
    const std::string base = std::string("make-table --icc ") + kPrinterProfile + " -o " + dir.File("t.bin") + " ";
    struct Case {
        std::string args;
        // Status 2 goes with options that are wrong in themselves, 1 with a mode or profile that
        // turns out not to fit.
        int status;
        const char* message;
    };
    const Case cases[] = {
        {base + "--intent vivid", 2, "--intent must be perceptual, relative, saturation or absolute"},
        {base + "--mode " + kMode + " --light-inks", 2, "leave out --light-inks and --dot-class"},
        {base + "--mode no-such-mode", 1, "no-such-mode"},
        {base + "--mode gray-black-diffusion-720-plain", 1, "prints black only"},
        {base + "--mode color-4ink-two-level-720-plain", 1, "only the eight corners"},
        {base + "--input-profile " + dir.File("gray.icc"), 1, "not an RGB ICC profile"},
        {"make-table --icc " + dir.File("rgb.icc") + " -o " + dir.File("t.bin"), 1, "colour space is not CMYK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandRun run = RunSontra52(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
        EXPECT_EQ(run.err.rfind("sontra52: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refused command must leave no output, not even a partial table.
        EXPECT_FALSE(std::filesystem::exists(dir.File("t.bin")));
    }
}

// The table's node for an input colour against LittleCMS's own conversion,
// for every intent with and without black-point compensation.
TEST(MakeTableIcc, NodesAreLittleCmsConversionsWithTheChosenIntent) {
    REQUIRE_PRINTER_PROFILE();
    ScratchDir dir;
    const std::vector<uint8_t> printer = ReadFileBytes(kPrinterProfile);
    const std::vector<uint8_t> wide = SaveProfile(CreateWideRgb());
    testing::WriteBytes(dir.File("wide.icc"), wide);
    struct Case {
        const char* intent;
        cmsUInt32Number lcmsIntent;
        bool bpc;
        bool wideInput;  // --input-profile wide.icc instead of sRGB
    };
    // The order matters: the comparisons after the loop address tables by index. Case 1 is the
    // plain relative conversion, and cases 2, 4 and 5 each differ from it in one thing:
    // compensation, intent or input space.
    const Case cases[] = {{"perceptual", INTENT_PERCEPTUAL, false, false},
                          {"relative", INTENT_RELATIVE_COLORIMETRIC, false, false},
                          {"relative", INTENT_RELATIVE_COLORIMETRIC, true, false},
                          {"saturation", INTENT_SATURATION, true, false},
                          {"absolute", INTENT_ABSOLUTE_COLORIMETRIC, false, false},
                          {"relative", INTENT_RELATIVE_COLORIMETRIC, false, true}};
    std::vector<std::vector<uint8_t>> tables;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.intent) + (c.bpc ? " with bpc" : "") + (c.wideInput ? " from wide RGB" : ""));
        // Five points per axis keep the comparison to 125 nodes per case.
        const CommandRun run = RunSontra52(dir, std::string("make-table --icc ") + kPrinterProfile +
                                                    " --points 5 --intent " + c.intent + (c.bpc ? " --bpc" : "") +
                                                    (c.wideInput ? " --input-profile " + dir.File("wide.icc") : "") +
                                                    " -o " + dir.File("t.bin"));
        ASSERT_EQ(run.status, 0) << run.err;
        const ColorTable table = ReadTable(dir.File("t.bin"));
        ASSERT_EQ(table.channels, 4);
        // The reference has to start from the same input space as the command, which is sRGB when
        // no input profile is given.
        cmsHPROFILE srgb = c.wideInput ? cmsOpenProfileFromMem(wide.data(), static_cast<cmsUInt32Number>(wide.size()))
                                       : cmsCreate_sRGBProfile();
        cmsHPROFILE device = cmsOpenProfileFromMem(printer.data(), static_cast<cmsUInt32Number>(printer.size()));
        // The reference is computed in 16 bits, so it still has the fraction that the table's
        // bytes have rounded away.
        cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_16, device, TYPE_CMYK_16, c.lcmsIntent,
                                             c.bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
        ASSERT_NE(t, nullptr);
        const int n = static_cast<int>(table.axis.size());
        for (int i = 0; i < n * n * n; ++i) {
            // Red varies slowest and blue fastest. With n = 5, node 37 has red index 37 / 25 = 1,
            // green 37 / 5 % 5 = 2 and blue 37 % 5 = 2.
            const int r = table.axis[i / (n * n)], g = table.axis[i / n % n], b = table.axis[i % n];
            // Multiplying by 257 stretches a byte over the full 16-bit range: 255 * 257 = 65535.
            const cmsUInt16Number rgb[3] = {static_cast<cmsUInt16Number>(r * 257),
                                            static_cast<cmsUInt16Number>(g * 257),
                                            static_cast<cmsUInt16Number>(b * 257)};
            cmsUInt16Number cmyk[4];
            cmsDoTransform(t, rgb, cmyk, 1);
            for (int k = 0; k < 4; ++k) {
                // Dividing by 257 brings the ink back to the byte scale. Half a step is the most
                // that rounding to the nearest byte can add.
                ASSERT_NEAR(table.nodes[4 * i + k], cmyk[k] / 257.0, 0.5) << "node " << i << " ink " << k;
            }
        }
        cmsDeleteTransform(t);
        cmsCloseProfile(device);
        cmsCloseProfile(srgb);
        // A failed ASSERT above leaves the test, so all six tables are present once the loop has
        // ended.
        tables.push_back(table.nodes);
    }
    // Black-point compensation, the absolute intent and the input space each
    // change the table.
    EXPECT_NE(tables[1], tables[2]);
    EXPECT_NE(tables[1], tables[4]);
    EXPECT_NE(tables[1], tables[5]);
}

TEST(MakeTableIcc, SaysWhatItWroteWhereItGoesAndHowAccurateItIs) {
    REQUIRE_PRINTER_PROFILE();
    ScratchDir dir;
    const CommandRun run = RunSontra52(dir, std::string("make-table --icc ") + kPrinterProfile + " --mode " + kMode +
                                                " --intent relative --bpc -o " + dir.File("t.bin"));
    ASSERT_EQ(run.status, 0) << run.err;
    // The size comes from the file on disk, so the message is checked against what was really
    // written.
    const size_t size = std::filesystem::file_size(dir.File("t.bin"));
    EXPECT_EQ(run.out.rfind("wrote " + dir.File("t.bin") + " (" + std::to_string(size) + " bytes)", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("ColorChecker"), std::string::npos) << run.out;
    // The id is looked up in the built-in pack, so renumbering its tables does not break the test.
    EXPECT_NE(run.out.find("replaces table " + std::to_string(TableOfMode(kMode))), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("default.pack"), std::string::npos) << run.out;
    // The table is for the mode: six channels, its dot-size class.
    const ColorTable table = ReadTable(dir.File("t.bin"));
    EXPECT_EQ(table.channels, 6);
    EXPECT_EQ(table.densityLow, 350);
}

// The dot share a flat table of one byte prints on channel `channel` of a
// mode: every node holds the byte, a gray page is halftoned.
double FlatTableShare(const PrintModeChoice& mode, int channel, uint8_t byte) {
    const PackBlock* block = FindBlock(DefaultPack(), BlockSpace::Requested, mode.record.tableId);
    ColorTable table;
    std::string error;
    EXPECT_TRUE(block != nullptr && DecodeColorTable(block->bytes, &table, &error)) << error;
    const auto channels = static_cast<size_t>(table.channels);
    // Nodes are interleaved, so i % channels is the ink of byte i. The other inks are set to 0 and
    // cannot add dots or take part in a limit on the sum.
    for (size_t i = 0; i < table.nodes.size(); ++i)
        table.nodes[i] = i % channels == static_cast<size_t>(channel) ? byte : 0;
    // The gray override gets the same flat contents, because the page below is gray and must meet
    // the byte in either list of nodes.
    for (size_t i = 0; i < table.grayOverride.size(); ++i) {
        table.grayOverride[i] = i % channels == static_cast<size_t>(channel) ? byte : 0;
    }
    // The table is replaced in a copy under its own block id, so the mode finds it without any
    // change to its record.
    Pack pack = DefaultPack();
    PackBlock replaced = *block;
    replaced.bytes = EncodeColorTable(table);
    PutBlock(&pack, replaced);
    SessionOptions options;
    options.settings = mode.settings;
    options.mode = mode.mode;
    constexpr int32_t kWidth = 256;
    constexpr int32_t kRows = 96;
    // The line width has to be set before the session opens and must agree with the width passed
    // to Halftone.
    options.mode.lineWidth = kWidth;
    Session session;
    EXPECT_TRUE(OpenSession(pack, options, &session, &error)) << error;
    // Table channels and output planes are ordered differently with six inks: channel 1, light
    // cyan, prints on plane 4.
    const int plane = channels == 6 ? std::array<int, 6>{0, 4, 1, 5, 2, 3}[channel] : channel;
    const std::vector<uint8_t> source(kWidth * 3, 128);
    // One row holds the planes one after another, 32 bytes each for 256 dots, so plane p starts at
    // p * 32.
    std::vector<uint8_t> dots(static_cast<size_t>(kWidth / 8) * mode.inks);
    uint64_t count = 0;
    for (int32_t y = 0; y < kRows; ++y) {
        Halftone(session.halftone, source.data(), dots.data(), kWidth / 8, 0, kWidth, 0, 0, static_cast<uint32_t>(y), 0,
                 0);
        // The first 16 rows are halftoned but not counted. They cannot be skipped outright, since
        // error diffusion carries its error from row to row.
        if (y < 16) continue;  // error diffusion settles
        // The leftmost dot is the highest bit: x = 0 reads bit 7 of byte 0, and x = 9 reads bit 6
        // of byte 1.
        for (int32_t x = 0; x < kWidth; ++x) count += (dots[plane * (kWidth / 8) + x / 8] >> (7 - x % 8)) & 1u;
    }
    CloseSession(&session);
    // Only the counted rows are in the divisor: 256 * 80 = 20480 dots.
    return static_cast<double>(count) / (kWidth * (kRows - 16));
}

// The measured response is what a table holding those bytes prints, dark
// and light inks, in both engines and two dot-size classes.
TEST(DotSharesOfAMode, MatchWhatAFlatTablePrints) {
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes, &error)) << error;
    for (const char* name : {"photo-6ink-dither-720-plain-standard", "photo-6ink-diffusion-720-plain-standard",
                             "photo-6ink-diffusion-360-plain-standard"}) {
        const auto mode =
            std::find_if(modes.begin(), modes.end(), [&](const PrintModeChoice& m) { return m.name == name; });
        // Must hold before the iterator is dereferenced below.
        ASSERT_NE(mode, modes.end()) << name;
        DotShares shares;
        ASSERT_TRUE(MeasureDotShares(DefaultPack(), *mode, &shares, &error)) << error;
        ASSERT_EQ(shares.channels, 6);
        // Channels 0 and 1 are the dark and light ink of one pair, 4 and 5 are yellow and black,
        // which have no light partner.
        for (int channel : {0, 1, 4, 5}) {
            for (int byte : {64, 128, 192}) {
                SCOPED_TRACE(std::string(name) + " channel " + std::to_string(channel) + " byte " +
                             std::to_string(byte));
                // A share of 0.02 is about 410 of the 20480 dots counted, which leaves room for
                // the halftone's own grain.
                EXPECT_NEAR(shares.share[channel][byte], FlatTableShare(*mode, channel, static_cast<uint8_t>(byte)),
                            0.02);
            }
        }
    }
}

// Proof pixels of a page whose planes have known dot shares: the colour is
// the profile's for those shares, light inks counting a third.
TEST(ProfileProof, ProofsTheDotSharesThroughTheProfile) {
    REQUIRE_PRINTER_PROFILE();
    ProofProfile profile;
    std::string error;
    ASSERT_TRUE(OpenProofProfile(ReadFileBytes(kPrinterProfile), &profile, &error)) << error;
    // 720 dpi: 5 x 5 dots per proof pixel; one proof pixel, 10 columns wide
    // so that plane shares in tenths fit a row.
    constexpr int32_t kWidth = 10;
    ProfileProofRenderer proof;
    StartProfileProof(profile, 6, kWidth, 5, 720, 720, &proof);
    // Ten columns at five dots per proof pixel make two proof pixels.
    ASSERT_EQ(proof.proofWidth, 2);
    // Dots per plane in the first proof pixel (columns 0..4), every row:
    // cyan 2 of 5, magenta 0, yellow 5, black 1, light cyan 3, light magenta 3.
    const int dotsPerRow[6] = {2, 0, 5, 1, 3, 3};
    // Ten dots need two bytes per plane, and the last six bits are padding.
    const int32_t stride = 2;
    std::vector<uint8_t> row(6 * stride, 0);
    // The shift moves ones into the low byte from the left, and the cast keeps only that byte. For
    // 2 dots, 0xFF00 >> 2 is 0x3FC0 and leaves 0xC0, the two leftmost columns; for 5 it leaves
    // 0xF8.
    for (int p = 0; p < 6; ++p) row[p * stride] = static_cast<uint8_t>(0xFF00 >> dotsPerRow[p]);
    // Room for both proof pixels of the row, three bytes each.
    uint8_t rgb[6];
    // Rows are gathered until a proof pixel is full. The first four report false, and the fifth
    // completes the square and delivers the colours.
    for (int y = 0; y < 4; ++y) EXPECT_FALSE(AddProfileProofRow(&proof, row.data(), stride, rgb));
    ASSERT_TRUE(AddProfileProofRow(&proof, row.data(), stride, rgb));
    // Cyan is 2 of 5 dark dots plus a third of 3 of 5 light ones: 0.4 + 0.2 = 0.6. Magenta has
    // light dots only and comes to 0.2.
    const double c = 0.4 + 0.6 / 3, m = 0.6 / 3, yellow = 1.0, k = 0.2;
    const std::vector<uint8_t> bytes = ReadFileBytes(kPrinterProfile);
    cmsHPROFILE device = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Relative colorimetric maps the profile's paper to sRGB white, which is why a pixel without
    // dots is expected to be 255 in all three channels.
    cmsHTRANSFORM t = cmsCreateTransform(device, TYPE_CMYK_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    // LittleCMS takes floating-point CMYK as percentages, so the shares are multiplied by 100.
    const double cmyk[4] = {100 * c, 100 * m, 100 * yellow, 100 * k};
    uint8_t want[3];
    cmsDoTransform(t, cmyk, want, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(device);
    // One level of difference is allowed for rounding.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], want[i], 1) << i;
    // The second proof pixel has no dots: paper white.
    EXPECT_EQ(rgb[3], 255);
    EXPECT_EQ(rgb[4], 255);
    EXPECT_EQ(rgb[5], 255);
}

TEST(ProfileProof, PrintRefusesAProofProfileThatIsNotCmyk) {
    ScratchDir dir;
    // Two kinds of refusal: rgb.icc is a valid profile in the wrong colour space, while bad.icc
    // cannot be parsed at all.
    testing::WriteBytes(dir.File("rgb.icc"), SaveProfile(CreateWideRgb()));
    testing::WriteBytes(dir.File("bad.icc"), Bytes("not a profile"));
    // The letters abc are the three bytes of a single pixel. The image is valid, so the profile is
    // the only reason to fail.
    testing::WriteBytes(dir.File("flat.ppm"), Bytes(std::string("P6 1 1 255\n") + "abc"));
    for (const char* profile : {"rgb.icc", "bad.icc"}) {
        SCOPED_TRACE(profile);
        const CommandRun run = RunSontra52(dir, "print " + dir.File("flat.ppm") + " -o " + dir.File("out") +
                                                    " --quiet --proof-profile " + dir.File(profile));
        EXPECT_EQ(run.status, 1);
        // One newline means one message, with no second error following from the first.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(profile), std::string::npos) << run.err;
        // The output directory must not exist either, so the profile has to be checked before
        // anything is written.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    }
}

// LittleCMS's soft proof of sRGB colours on the profile: sRGB to the
// profile's CMYK (intent, black-point compensation) and back to Lab.
std::vector<cmsCIELab> SoftProof(const std::vector<Rgb8>& colours, cmsUInt32Number intent, bool bpc) {
    const std::vector<uint8_t> bytes = ReadFileBytes(kPrinterProfile);
    cmsHPROFILE device = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // The requested intent and compensation apply only to this step, where colours are fitted to
    // the inks. CMYK stays in doubles between the two steps, so no rounding enters the reference.
    cmsHTRANSFORM to =
        cmsCreateTransform(srgb, TYPE_RGB_8, device, TYPE_CMYK_DBL, intent, bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
    // The way back does not depend on the requested intent: it states the colour of those inks
    // relative to the paper, so bare paper comes out as Lab white.
    cmsHTRANSFORM back = cmsCreateTransform(device, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<cmsCIELab> labs;
    for (const Rgb8& colour : colours) {
        double cmyk[4];
        cmsDoTransform(to, colour.data(), cmyk, 1);
        cmsCIELab value;
        cmsDoTransform(back, cmyk, &value, 1);
        labs.push_back(value);
    }
    cmsDeleteTransform(back);
    cmsDeleteTransform(to);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(device);
    return labs;
}

TEST(ProfileProof, AChartPrintedWithAnIccTableProofsLikeLittleCmsSoftProof) {
    REQUIRE_PRINTER_PROFILE();
    ScratchDir dir;
    // The chart and ProofPatches must use the same column count, or patches would be compared with
    // the wrong reference colours.
    constexpr int kColumns = 6;
    const std::vector<Rgb8>& patches = ColorCheckerSrgb();
    const Image chart = PatchChart(patches, kColumns, 40);
    testing::PngDesign png;
    png.width = chart.width;
    png.height = chart.height;
    png.samples = chart.pixels;
    testing::WriteBytes(dir.File("chart.png"), testing::EncodePng(png));
    struct Case {
        const char* mode;
        const char* intent;
        cmsUInt32Number lcmsIntent;
        bool bpc;
    };
    // Error diffusion couples light ink to dark and bounds dark under black;
    // the dither modes put the density curve on the table's bytes.
    const Case cases[] = {
        {kMode, "relative", INTENT_RELATIVE_COLORIMETRIC, true},
        {"photo-6ink-dither-720-plain-standard", "perceptual", INTENT_PERCEPTUAL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ", " + c.intent);
        // copy_file refuses an existing target, and the previous case has changed its copy.
        // Removing it first starts each case from the built-in pack.
        std::filesystem::remove(dir.File("copy.pack"));
        ASSERT_TRUE(std::filesystem::copy_file(SONTRA52_DEFAULT_PACK_PATH, dir.File("copy.pack")));
        const CommandRun made =
            RunSontra52(dir, std::string("make-table --icc ") + kPrinterProfile + " --mode " + c.mode + " --intent " +
                                 c.intent + (c.bpc ? " --bpc" : "") + " -o " + dir.File("t.bin"));
        ASSERT_EQ(made.status, 0) << made.err;
        // The new table takes the id of the table the mode already uses, so printing with this
        // pack and mode picks it up. Each of the three commands needs the result of the one
        // before, hence the ASSERT after each.
        const CommandRun added =
            RunSontra52(dir, "pack add " + dir.File("copy.pack") + " --id " + std::to_string(TableOfMode(c.mode)) +
                                 " --kind color-table " + dir.File("t.bin"));
        ASSERT_EQ(added.status, 0) << added.err;
        const CommandRun printed =
            RunSontra52(dir, "print " + dir.File("chart.png") + " -o " + dir.File("out") + " --quiet --pack " +
                                 dir.File("copy.pack") + " --mode " + c.mode + " --proof-profile " + kPrinterProfile);
        ASSERT_EQ(printed.status, 0) << printed.err;
        Image proof;
        std::string error;
        ASSERT_TRUE(ReadImageFile(dir.File("out/chart-proof.png"), &proof, &error)) << error;
        const std::vector<cmsCIELab> proofed = ProofPatches(proof, patches.size(), kColumns);
        // The reference uses the same intent and compensation as make-table, so what remains is
        // the error of table, halftone and proof together.
        const std::vector<cmsCIELab> soft = SoftProof(patches, c.lcmsIntent, c.bpc);
        double worst = 0;
        // The largest difference is recorded for information, and only the mean is held to a
        // limit.
        for (size_t i = 0; i < patches.size(); ++i) worst = std::max(worst, testing::DeltaE00(proofed[i], soft[i]));
        const double mean = testing::MeanDeltaE00(proofed, soft);
        RecordProperty(std::string(c.mode) + "_mean_dE00", std::to_string(mean));
        RecordProperty(std::string(c.mode) + "_max_dE00", std::to_string(worst));
        EXPECT_LE(mean, 2.0);
    }
}

}  // namespace
}  // namespace sontra52::tools

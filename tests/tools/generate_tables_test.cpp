// Colour tables of the printer model: accepted by the library's rules, with a
// gray axis that darkens at every step on the virtual printer and the ink
// limits the halftone side relies on.
#include <gtest/gtest.h>

#include "colour/virtual_printer.h"
#include "generate/model_tables.h"
#include "generate/printer_model.h"
#include "pack/color_table_block.h"

namespace sontra52::tools {
namespace {

// The list built here feeds the ModelTables tests that loop over designs: each builds a table with
// BuildModelTable, then checks the decoded block, the node bytes or the light that
// PrintedLuminance works out from them, and Label names the failing design. The PrinterModel tests
// go below the tables and call CmykFromRgb and SplitLightInk directly. No state is shared, so the
// tests can run in any order. A design added to the list must therefore satisfy the round trip,
// the gray axis and, with six inks, the pair bounds at once.
std::vector<ModelTableDesign> AllDesigns() {
    std::vector<ModelTableDesign> designs;
    for (InkFamily family : {InkFamily::Black, InkFamily::FourInks, InkFamily::SixInks}) {
        for (bool glossy : {false, true}) {
            // Three families, two papers and three dot classes give 18 designs. The two flags
            // after the point count are grayOverride and diffusion, both off here.
            for (int dotClass : {250, 350, 500}) designs.push_back({family, glossy, dotClass, 17, false, false, {}});
        }
    }
    for (int dotClass : {250, 500}) designs.push_back({InkFamily::SixInks, false, dotClass, 17, false, true, {}});
    designs.push_back({InkFamily::SixInks, true, 250, 17, true, false, {}});
    designs.push_back({InkFamily::SixInks, true, 250, 17, true, true, {}});
    // The one design with nine points, so code that takes 17 for granted fails on it.
    designs.push_back({InkFamily::FourInks, false, 350, 9, true, false, {}});
    return designs;
}

std::string Label(const ModelTableDesign& s) {
    // The enum's number is the ink count itself, which the decode test compares with the table's
    // channels.
    return std::to_string(static_cast<int>(s.family)) + " inks, " + (s.glossy ? "glossy" : "plain") + ", class " +
           std::to_string(s.dotClass) + ", N " + std::to_string(s.points) + (s.diffusion ? ", diffusion" : "");
}

// Luminance of a dither table's node on the virtual printer, where a byte
// covers byte / 255 of the paper (six-ink nodes C, c, M, m, Y, K go to
// planes 0, 4, 1, 5, 2, 3).
double PrintedLuminance(const uint8_t* node, int channels) {
    static constexpr int kPlaneOfChannel[6] = {0, 4, 1, 5, 2, 3};
    double areas[6] = {};
    // With fewer than six channels the channel index is the plane, and the unused areas stay 0. In
    // a six-ink node, byte 51 in channel 1 sets areas[4] to 0.2.
    for (int c = 0; c < channels; ++c) areas[channels == 6 ? kPlaneOfChannel[c] : c] = node[c] / 255.0;
    return XyzFromLinear(PrintedLight(InkTransmittances(channels), areas))[1];
}

TEST(ModelTables, DecodeBackWithTheirHeader) {
    for (const ModelTableDesign& design : AllDesigns()) {
        const ColorTable built = BuildModelTable(design);
        ColorTable decoded;
        std::string error;
        // Asserted, because the fields compared below mean nothing after a failed decode.
        ASSERT_TRUE(DecodeColorTable(EncodeColorTable(built), &decoded, &error)) << Label(design) << ": " << error;
        EXPECT_EQ(decoded.channels, static_cast<int>(design.family)) << Label(design);
        EXPECT_EQ(decoded.densityLow, design.dotClass) << Label(design);
        EXPECT_EQ(decoded.densityHigh, 100) << Label(design);
        EXPECT_EQ(decoded.kind, design.grayOverride ? 50 : 0) << Label(design);
        EXPECT_EQ(decoded.type, 1) << Label(design);
        EXPECT_EQ(decoded.nodes, built.nodes) << Label(design);
        EXPECT_EQ(decoded.grayOverride, built.grayOverride) << Label(design);
    }
}

TEST(ModelTables, HeaderBytesSitWhereTheLoaderReadsThem) {
    ModelTableDesign design{InkFamily::SixInks, true, 250, 17, true, false, {}};
    // Raw offsets are checked because a round trip would still pass if encoder and decoder were
    // shifted by the same amount.
    const std::vector<uint8_t> block = EncodeColorTable(BuildModelTable(design));
    EXPECT_EQ(block[15], 50);
    EXPECT_EQ(block[24], 1);  // gray column without the black curve
    EXPECT_EQ(block[39], 5);  // saturation boost on glossy
    EXPECT_EQ(block[48], 0x00);
    EXPECT_EQ(block[49], 0xFA);  // 250, big-endian
    EXPECT_EQ(block[50], 0x00);
    EXPECT_EQ(block[51], 100);
    EXPECT_EQ(block[72], 17);
    EXPECT_EQ(block[73], 17);
    EXPECT_EQ(block[74], 17);
    EXPECT_EQ(block[75], 6);
    // The first of the three 17-byte axes starts right after the 76-byte header and runs from 0 to
    // 255.
    EXPECT_EQ(block[76], 0);
    EXPECT_EQ(block[76 + 16], 255);
    const size_t nodes = 17 * 17 * 17 * 6;
    // In numbers: 76 + 51 + 29478 + 17 + 102 = 29724 bytes, the last 102 being the gray override.
    EXPECT_EQ(block.size(), 76 + 3 * 17 + nodes + 17 + 17 * 6);
    // Gray column: black-only gray, 255 at input 0, none at white.
    EXPECT_EQ(block[76 + 51 + nodes], 255);
    EXPECT_EQ(block[76 + 51 + nodes + 16], 0);
}

TEST(ModelTables, GrayAxisDarkensAtEveryStepAndWhiteTakesNoInk) {
    for (const ModelTableDesign& design : AllDesigns()) {
        if (design.diffusion) continue;  // its light bytes are not areas
        const ColorTable t = BuildModelTable(design);
        const int n = static_cast<int>(t.axis.size());
        const int c = t.channels;
        for (int j = 1; j < n; ++j) {
            // A higher j is a lighter input. The comparison is strict, so two equal neighbours, a
            // lost tone step, fail as well.
            EXPECT_GT(PrintedLuminance(GrayNode(t, j), c), PrintedLuminance(GrayNode(t, j - 1), c))
                << Label(design) << ", gray node " << j;
            // The gray column holds black ink, not light, so it has to fall where the luminance
            // rises.
            EXPECT_LT(t.grayColumn[j], t.grayColumn[j - 1]) << Label(design) << ", gray column " << j;
            if (design.grayOverride) {
                // The override packs c bytes per node, so node j starts at j * c.
                EXPECT_GT(PrintedLuminance(&t.grayOverride[j * c], c),
                          PrintedLuminance(&t.grayOverride[(j - 1) * c], c))
                    << Label(design) << ", override node " << j;
            }
        }
        for (int k = 0; k < c; ++k) EXPECT_EQ(GrayNode(t, n - 1)[k], 0) << Label(design) << ", white ink " << k;
        // Black is the darkest the inks make: full black ink, where a pair
        // cannot carry cyan or magenta beside it.
        EXPECT_GE(GrayNode(t, 0)[c - 1], 254) << Label(design) << ": full black";
        EXPECT_EQ(t.grayColumn[0], 255) << Label(design);
    }
}

TEST(ModelTables, SixInkNodesStayWithinTheSeparationBounds) {
    for (const ModelTableDesign& design : AllDesigns()) {
        if (design.family != InkFamily::SixInks) continue;
        const ColorTable t = BuildModelTable(design);
        for (const std::vector<uint8_t>* nodes : {&t.nodes, &t.grayOverride}) {
            for (size_t at = 0; at < nodes->size(); at += 6) {
                const uint8_t* node = nodes->data() + at;
                const int k = node[5];
                // Offsets 0 and 2 are the dark inks of the cyan and magenta pairs, each followed
                // by its light ink. Yellow at offset 4 has no partner and is left out.
                for (int pair : {0, 2}) {
                    const int dark = node[pair];
                    const int light = node[pair + 1];
                    // Within these the library's separation leaves the node
                    // as it is, so dither and diffusion print what the
                    // table says.
                    ASSERT_LE(dark + k, 255) << Label(design) << ", node " << at / 6;
                    // With dark + k at 200 this allows light up to 111, and the check below lowers
                    // that to 54.
                    ASSERT_LE(light + 2 * (dark + k), 511) << Label(design) << ", node " << at / 6;
                    // Without light ink the sum may reach 255, so full black passes. With it the
                    // sum stops at 254.
                    if (light > 0) {
                        ASSERT_LE(light + dark + k, 254) << Label(design) << ", node " << at / 6;
                    }
                }
            }
        }
    }
}

TEST(PrinterModel, FourInksKeepTheInkLimit) {
    for (const InkModel& model : {PlainPaperModel(), GlossyModel()}) {
        int worst = 0;
        // Steps of 5 hit both 0 and 255, giving 52 values per channel.
        for (int r = 0; r < 256; r += 5) {
            for (int g = 0; g < 256; g += 5) {
                for (int b = 0; b < 256; b += 5) {
                    const Cmyk inks = CmykFromRgb(model, r, g, b);
                    worst = std::max(worst, inks.c + inks.m + inks.y + inks.k);
                    // A negative ink would lower the sum and could hide an excess elsewhere.
                    ASSERT_GE(std::min({inks.c, inks.m, inks.y, inks.k}), 0);
                }
            }
        }
        EXPECT_LE(worst, model.inkLimit);
    }
}

TEST(PrinterModel, LightInkCarriesHighlightsAndDarkTheShadows) {
    struct Case {
        int amount, dark, light;
    };
    // A light dot counts a third: 64 becomes 192 light, and 128 becomes 96 dark plus 96 / 3.
    for (const Case& c :
         {Case{0, 0, 0}, Case{10, 0, 30}, Case{64, 0, 192}, Case{128, 96, 96}, Case{192, 192, 0}, Case{255, 255, 0}}) {
        // Starting at -1 makes an output that was never written fail even where 0 is expected.
        int dark = -1;
        int light = -1;
        SplitLightInk(c.amount, &dark, &light);
        EXPECT_EQ(dark, c.dark) << c.amount;
        EXPECT_EQ(light, c.light) << c.amount;
    }
    int previousDark = 0;
    for (int amount = 0; amount < 256; ++amount) {
        int dark = 0;
        int light = 0;
        SplitLightInk(amount, &dark, &light);
        EXPECT_GE(dark, previousDark) << amount;
        // The tolerance of 1 leaves room for rounding to whole bytes.
        EXPECT_NEAR(dark + light / 3.0, amount, 1.0) << amount;
        previousDark = dark;
    }
}

}  // namespace
}  // namespace sontra52::tools

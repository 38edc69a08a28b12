// The C example host (examples/print_pnm.c) against the toolkit: for the
// same pack, image and mode its planes are those of `sontra52 print`, bit
// for bit, so the example shows a host writer a sequence that is right.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "image/image.h"
#include "image_fixtures.h"
#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {
namespace {

using testing::ScratchDir;

// Gives -1 when the shell did not exit normally, a value that matches neither the 0 nor the 1 the
// tests expect.
int RunQuietly(const std::string& command) {
    const int raw = std::system((command + " > /dev/null 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A ramp across, another down, in gray or RGB: every level appears.
void WriteRamps(const std::string& path, int width, int height, bool colour) {
    // Binary PNM with one byte per sample; 70 by 20 in colour starts with "P6 70 20 255". Width
    // must be at least 2, and height too for colour, since the ramps divide by width - 1 and
    // height - 1.
    std::string bytes =
        std::string(colour ? "P6 " : "P5 ") + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division still reaches both ends: at width 70, column 0 gives 0, column 35
            // gives 129 and column 69 gives 255.
            bytes += static_cast<char>(x * 255 / (width - 1));
            if (colour) {
                bytes += static_cast<char>(y * 255 / (height - 1));
                bytes += static_cast<char>((x + y) * 255 / (width + height - 2));
            }
        }
    }
    testing::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Spells the mode out as " name=value" arguments, since the example host is given numbers where
// the toolkit is given a mode name. Each field brings its own leading space, so the result can be
// appended straight to a command line.
std::string FieldArguments(const PrintModeChoice& m) {
    auto field = [](const char* name, int32_t value) { return std::string(" ") + name + "=" + std::to_string(value); };
    return field("halftoneMethod", m.mode.halftoneMethod) + field("inkSet", m.mode.inkSet) +
           field("xResolution", m.mode.xResolution) + field("yResolution", m.mode.yResolution) +
           field("mediaType", m.settings.mediaType) + field("profileVariant", m.settings.profileVariant) +
           field("colorMode", m.settings.colorMode) + field("colorAdjust", m.settings.colorAdjust);
}

TEST(ExampleHost, PrintsThePlanesTheToolkitPrints) {
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes, &error)) << error;
    struct Case {
        const char* mode;
        bool colour;
        const char* extra;  // for both programs
    };
    const Case cases[] = {
        {"gray-black-dither-720-plain", false, ""},
        {"photo-6ink-diffusion-720-plain-standard", true, ""},
        {"photo-6ink-dither-360-glossy-vivid", true, " --calibrate"},
        {"color-4ink-two-level-720-plain", true, ""},
    };
    ScratchDir dir;
    WriteRamps(dir.File("gray.pgm"), 70, 20, false);
    WriteRamps(dir.File("colour.ppm"), 70, 20, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto m =
            std::find_if(modes.begin(), modes.end(), [&](const PrintModeChoice& x) { return x.name == c.mode; });
        // Must stop the test here, as m is dereferenced further down.
        ASSERT_NE(m, modes.end());
        const std::string image = dir.File(c.colour ? "colour.ppm" : "gray.pgm");
        const std::string out = dir.File(c.mode);
        // Nothing in the test creates the directory out, so the toolkit runs first and the example
        // then writes beside its files, under the prefix "example".
        ASSERT_EQ(RunQuietly(std::string(SONTRA52_COMMAND) + " print " + image + " -o " + out + " --quiet --mode " +
                             c.mode + c.extra),
                  0);
        ASSERT_EQ(RunQuietly(std::string(SONTRA52_EXAMPLE_HOST) + " " + SONTRA52_DEFAULT_PACK_PATH + " " + image + " " +
                             out + "/example" + c.extra + FieldArguments(*m)),
                  0);
        const std::string stem = c.colour ? "colour" : "gray";
        const std::vector<std::string>& inks = InkNames(m->inks);
        for (size_t k = 0; k < inks.size(); ++k) {
            Image toolkit;
            Image example;
            // The toolkit names a plane by its ink and the example by its number from 1, so index
            // 0 pairs the first ink's PNG with example-1.pbm. The ink order of the mode is what
            // ties them together.
            ASSERT_TRUE(ReadImageFile(out + "/" + stem + "-" + inks[k] + ".png", &toolkit, &error)) << error;
            ASSERT_TRUE(ReadImageFile(out + "/example-" + std::to_string(k + 1) + ".pbm", &example, &error)) << error;
            // Equal pixel vectors alone would not show a different shape: 70 by 20 and 20 by 70
            // both hold 1400 pixels.
            EXPECT_EQ(example.width, toolkit.width);
            EXPECT_EQ(example.pixels, toolkit.pixels) << inks[k];
        }
    }
}

TEST(ExampleHost, RefusalsNameTheirCauseAndExitNonZero) {
    ScratchDir dir;
    WriteRamps(dir.File("gray.pgm"), 8, 8, false);
    testing::WriteBytes(dir.File("bad.pack"), {'n', 'o'});
    const std::string host = std::string(SONTRA52_EXAMPLE_HOST) + " ";
    const std::string pack = std::string(SONTRA52_DEFAULT_PACK_PATH) + " ";
    // Each of these three runs has one thing wrong: the pack, then the image, then a field name.
    EXPECT_EQ(RunQuietly(host + dir.File("bad.pack") + " " + dir.File("gray.pgm") + " " + dir.File("x")), 1);
    EXPECT_EQ(RunQuietly(host + pack + dir.File("missing.pgm") + " " + dir.File("x")), 1);
    EXPECT_EQ(RunQuietly(host + pack + dir.File("gray.pgm") + " " + dir.File("x") + " frobnicate=1"), 1);
    // A resolution no profile record names: colour matching refuses with 768.
    const std::string log = dir.File("log.txt");
    // RunQuietly would discard standard error, and here the message itself is under test.
    std::system((host + pack + dir.File("gray.pgm") + " " + dir.File("x") + " xResolution=100 2> " + log).c_str());
    std::string text;
    // Runs at most once, since f becomes null after the first pass. If the log cannot be opened,
    // text stays empty and the check on the message fails.
    for (std::FILE* f = std::fopen(log.c_str(), "r"); f != nullptr; f = nullptr) {
        char buffer[512];
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    EXPECT_NE(text.find("colour matching failed with 768: the resource sequence cannot go on"), std::string::npos)
        << text;
    // The refused runs share the prefix x, so this one name covers the first plane of them all.
    EXPECT_FALSE(std::filesystem::exists(dir.File("x-1.pbm")));
}

}  // namespace
}  // namespace sontra52::tools

// The way through the real print system, without a daemon: cupsfilter runs
// cups-filters and Ghostscript into CUPS raster and our filter into the plane
// stream, for a two-page PDF, a JPEG and a PNG. Each stream has the pages,
// the paper at the chosen resolution and the mode the options chose, decodes,
// and holds the planes `sontra52 print` makes of the same raster.
#include <gtest/gtest.h>

#include <filesystem>

#include "cups_fixtures.h"

namespace sontra52::tools {
namespace {

using testing::CommandRun;
using testing::Quote;
using testing::ScratchDir;
using testing::StreamPage;

// A program on the PATH or in the system folders (cupsfilter lives in sbin).
std::string FindProgram(const std::string& name) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/local/sbin";
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find(':', at), path.size());
        const std::filesystem::path candidate = std::filesystem::path(path.substr(at, end - at)) / name;
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return "";
}

// One line of a command's output, or the fallback when it cannot run.
std::string OutputOf(const std::string& line, const std::string& fallback) {
    std::FILE* pipe = popen((line + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return fallback;
    char buffer[512] = {};
    const bool got = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    const int status = pclose(pipe);
    std::string text = got ? buffer : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return status == 0 && !text.empty() ? text : fallback;
}

// Two 4 x 6 in pages of colour patches and a gray ramp.
constexpr const char* kTwoPages =
    "%!PS\n"
    "<< /PageSize [288 432] >> setpagedevice\n"
    "1 0 0 setrgbcolor 36 36 100 150 rectfill 0 0.6 1 setrgbcolor 150 250 100 150 rectfill showpage\n"
    "0 1 9 { dup 0.1 mul setgray 28 mul 4 add 20 28 390 rectfill } for showpage\n";

class CupsFilter : public ::testing::Test {
protected:
    void SetUp() override {
        cupsfilter_ = FindProgram("cupsfilter");
        if (cupsfilter_.empty())
            GTEST_SKIP() << "cupsfilter is not installed (Debian: cups); the way through CUPS is not tested";
        if (FindProgram("gs").empty())
            GTEST_SKIP() << "Ghostscript (gs) is not installed; the way through CUPS is not tested";
        const std::string serverBin = OutputOf("cups-config --serverbin", "/usr/lib/cups");
        const std::string dataDir = OutputOf("cups-config --datadir", "/usr/share/cups");
        for (const char* needed : {"pdftopdf", "gstoraster", "imagetoraster"}) {
            if (access((serverBin + "/filter/" + needed).c_str(), X_OK) != 0) {
                GTEST_SKIP() << serverBin << "/filter/" << needed << " is missing (Debian: cups-filters)";
            }
        }
        // A server folder of our own: the system's filters and ours.
        std::filesystem::create_directories(dir_.File("serverbin/filter"));
        for (const auto& entry : std::filesystem::directory_iterator(serverBin + "/filter")) {
            std::filesystem::create_symlink(entry.path(), dir_.File("serverbin/filter") / entry.path().filename());
        }
        // A copy, not a link: run as root, cupsfilter refuses a filter that
        // anyone but its owner may write, and the build tree's umask is not ours.
        std::filesystem::copy_file(SONTRA52_FILTER, dir_.File("serverbin/filter/rastertosontra52"));
        using std::filesystem::perms;
        std::filesystem::permissions(
            dir_.File("serverbin/filter/rastertosontra52"),
            perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
        for (const char* folder : {"serverbin", "serverbin/filter"}) {
            std::filesystem::permissions(dir_.File(folder), perms::owner_all | perms::group_read | perms::group_exec |
                                                                perms::others_read | perms::others_exec);
        }
        testing::WriteText(dir_.File("cups-files.conf"),
                           "ServerBin " + dir_.File("serverbin") + "\nDataDir " + dataDir + "\n");
        const CommandRun ppd =
            testing::RunCommandLine(std::string(SONTRA52_COMMAND) + " ppd -o " + Quote(dir_.File("ppd")),
                                    dir_.File("ppd.out"), dir_.File("ppd.err"));
        ASSERT_EQ(ppd.status, 0) << ppd.err;
    }

    // cupsfilter with our PPD: to the printer's format (the plane stream), or
    // to CUPS raster, stopping before our filter.
    CommandRun CupsFilterRun(const std::string& input, const std::string& ppd, const std::string& options, bool raster,
                             const std::string& out) const {
        const std::string line =
            cupsfilter_ + " -c " + Quote(dir_.File("cups-files.conf")) + " -e -p " + Quote(dir_.File("ppd/" + ppd)) +
            " -m " + (raster ? "application/vnd.cups-raster" : "printer/sontra52") + " " + options + " " + Quote(input);
        return testing::RunCommandLine(line, out, out + ".err");
    }

    // The PDF, made from PostScript by Ghostscript; the pictures by their libraries.
    void MakeInputs() const {
        testing::WriteText(dir_.File("two.ps"), kTwoPages);
        const CommandRun gs = testing::RunCommandLine(
            "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + Quote(dir_.File("two.pdf")) + " " +
                Quote(dir_.File("two.ps")),
            dir_.File("gs.out"), dir_.File("gs.err"));
        ASSERT_EQ(gs.status, 0) << gs.err;
        std::vector<uint8_t> rgb;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 120; ++x) rgb.insert(rgb.end(), {uint8_t(x * 2), uint8_t(y * 3), uint8_t(255 - x)});
        }
        testing::WriteBytes(dir_.File("photo.jpg"), testing::EncodeJpeg(120, 80, 3, rgb));
        testing::PngDesign png;
        png.width = 120;
        png.height = 80;
        png.samples = rgb;
        testing::WriteBytes(dir_.File("chart.png"), testing::EncodePng(png));
    }

    std::string cupsfilter_;
    ScratchDir dir_;
};

// What one input should become.
struct InputCase {
    const char* input;
    const char* ppd;
    const char* options;
    size_t pages;
    const char* mode;
    uint32_t xResolution;
    uint32_t yResolution;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.input << " " << c.options; }

class CupsFilterInput : public CupsFilter, public ::testing::WithParamInterface<InputCase> {};

TEST_P(CupsFilterInput, PrintsThroughCupsAsPrintDoes) {
    const InputCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeInputs());
    const std::string input = dir_.File(c.input);
    const std::string stream = dir_.File(std::string(c.input) + ".planes");
    const CommandRun run = CupsFilterRun(input, c.ppd, c.options, false, stream);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<StreamPage> pages;
    std::string error;
    ASSERT_TRUE(testing::ReadStreamFile(stream, &pages, &error)) << error;
    ASSERT_EQ(pages.size(), c.pages);

    // The raster the stream was made from, through the same filters.
    const std::string rasterFile = dir_.File(std::string(c.input) + ".ras");
    const CommandRun toRaster = CupsFilterRun(input, c.ppd, c.options, true, rasterFile);
    ASSERT_EQ(toRaster.status, 0) << toRaster.err;
    const std::vector<testing::RasterPage> raster = testing::ReadRaster(rasterFile);
    ASSERT_EQ(raster.size(), c.pages);
    for (size_t i = 0; i < pages.size(); ++i) {
        const PlanePage& page = pages[i].page;
        EXPECT_EQ(page.modeName, c.mode);
        EXPECT_EQ(page.xResolution, c.xResolution);
        EXPECT_EQ(page.yResolution, c.yResolution);
        // 4 x 6 in at the resolution, the planes inside its margins.
        EXPECT_EQ(page.paperWidth, 4 * c.xResolution);
        EXPECT_EQ(page.paperHeight, 6 * c.yResolution);
        EXPECT_EQ(page.width, raster[i].width);
        EXPECT_EQ(page.height, raster[i].height);
        EXPECT_LE(page.left + page.width, page.paperWidth);
        EXPECT_GT(page.width, page.paperWidth * 9 / 10);
        const std::string picture = dir_.File(std::string(c.input) + "-" + std::to_string(i + 1) + ".pnm");
        testing::WritePnm(picture, raster[i]);
        testing::ExpectPrintMakesTheSamePlanes(dir_, picture, pages[i]);
    }
    // And decode makes pictures of every page.
    const CommandRun decode = testing::RunCommandLine(
        std::string(SONTRA52_COMMAND) + " decode " + Quote(stream) + " -o " + Quote(dir_.File("decoded")),
        dir_.File("decode.out"), dir_.File("decode.err"));
    ASSERT_EQ(decode.status, 0) << decode.err;
    const std::string stem = std::filesystem::path(stream).stem().string();
    for (size_t i = 1; i <= c.pages; ++i) {
        EXPECT_TRUE(std::filesystem::exists(dir_.File("decoded/" + stem + "-" + std::to_string(i) + "-proof.png")));
    }
}

// A two-page PDF at the lowest resolution; a JPEG whose options pick another
// medium and halftoning, its paper asked for by PWG name; a PNG printed gray
// on the four-ink printer at unequal resolutions.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CupsFilterInput,
    ::testing::Values(InputCase{"two.pdf", "sontra52-6ink.ppd", "-o PageSize=4x6 -o Resolution=360dpi", 2,
                                "photo-6ink-diffusion-360-plain-standard", 360, 360},
                      InputCase{"photo.jpg", "sontra52-6ink.ppd",
                                "-o media=na_index-4x6_4x6in -o Resolution=360dpi -o MediaType=Glossy "
                                "-o Sontra52Halftone=Dither",
                                1, "photo-6ink-dither-360-glossy-standard", 360, 360},
                      InputCase{"chart.png", "sontra52-4ink.ppd",
                                "-o PageSize=4x6 -o Resolution=720x360dpi -o ColorModel=Gray", 1,
                                "text-black-two-level-720x360-plain", 720, 360}),
    [](const ::testing::TestParamInfo<InputCase>& param) {
        std::string name = param.param.input;
        name.erase(name.find('.'), 1);
        return name;
    });

TEST_F(CupsFilter, TheFiltersBeforeOursMakeTheCopies) {
    ASSERT_NO_FATAL_FAILURE(MakeInputs());
    const std::string copies = dir_.File("copies.planes");
    const CommandRun run = CupsFilterRun(dir_.File("two.pdf"), "sontra52-6ink.ppd",
                                         "-n 2 -o PageSize=4x6 -o Resolution=360dpi", false, copies);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<StreamPage> pages;
    std::string error;
    ASSERT_TRUE(testing::ReadStreamFile(copies, &pages, &error)) << error;
    EXPECT_EQ(pages.size(), 4u);  // two copies of two pages
}

TEST_F(CupsFilter, ACustomPaperSizeComesOutAtItsSize) {
    ASSERT_NO_FATAL_FAILURE(MakeInputs());
    const std::string stream = dir_.File("custom.planes");
    const CommandRun run = CupsFilterRun(dir_.File("two.pdf"), "sontra52-6ink.ppd",
                                         "-o PageSize=Custom.100x120mm -o Resolution=360dpi", false, stream);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<StreamPage> pages;
    std::string error;
    ASSERT_TRUE(testing::ReadStreamFile(stream, &pages, &error)) << error;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].page.paperWidth, 1417u);   // 100 mm at 360 dpi
    EXPECT_EQ(pages[0].page.paperHeight, 1701u);  // 120 mm
}

}  // namespace
}  // namespace sontra52::tools

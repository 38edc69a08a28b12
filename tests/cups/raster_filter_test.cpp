// rastertosontra52 run as CUPS runs it, on raster files written here: every
// sample format comes out as the same planes `sontra52 print` makes of the
// same pixels, the job's options and the PPD pick the mode, and bad input or
// options end the job with one CUPS error line and no finished stream.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "cups_fixtures.h"

namespace sontra52::tools {
namespace {

using testing::CommandRun;
using testing::Quote;
using testing::RasterPage;
using testing::ScratchDir;
using testing::StreamPage;

class RasterFilter : public ::testing::Test {
protected:
    void SetUp() override {
        const CommandRun run =
            testing::RunCommandLine(std::string(SONTRA52_COMMAND) + " ppd -o " + Quote(dir_.File("ppd")),
                                    dir_.File("ppd.out"), dir_.File("ppd.err"));
        ASSERT_EQ(run.status, 0) << run.err;
    }
    std::string Ppd(const char* name) const { return dir_.File("ppd/" + std::string(name)); }

    // The filter on raster.ras with the PPD (empty: none) and the job options.
    CommandRun Filter(const std::string& ppd, const std::string& options) const {
        // With no PPD the variable is removed with env -u, so one inherited from the developer's
        // shell cannot decide the result. The options are quoted because several of them,
        // separated by spaces, have to arrive as one argument.
        const std::string line = (ppd.empty() ? std::string("env -u PPD ") : "env PPD=" + Quote(ppd) + " ") +
                                 SONTRA52_FILTER + " 7 user title 1 " + Quote(options) + " " +
                                 Quote(dir_.File("raster.ras"));
        return testing::RunCommandLine(line, dir_.File("job.planes"), dir_.File("filter.err"));
    }

    ScratchDir dir_;
};

TEST_F(RasterFilter, EverySampleFormatPrintsAsPrintDoes) {
    struct Case {
        const char* name;
        const char* ppd;
        RasterPage page;
        std::string options;
        const char* mode;
        const char* printOptions;  // what print needs to do the same
    };
    // The 360 x 360 default lets most cases give only size and format; the 720 x 360 case would
    // show the two resolutions being swapped.
    auto page = [](uint32_t w, uint32_t h, cups_cspace_t space, uint32_t bits, uint32_t x = 360, uint32_t y = 360) {
        RasterPage p = testing::PatternPage(w, h, space, bits);
        p.xResolution = x;
        p.yResolution = y;
        return p;
    };
    // The mode follows both the PPD and the page: 8-bit gray on the six-ink PPD and RGB on the
    // black one both end in gray-black diffusion. The settings case spells its values three ways,
    // Custom.20, -10 and +30, and they must act like print's 20, -10 and 30.
    const Case cases[] = {
        {"RGB, 8 bits", "sontra52-6ink.ppd", page(97, 41, CUPS_CSPACE_RGB, 8), "",
         "photo-6ink-diffusion-360-plain-standard", ""},
        {"sRGB, 16 bits, 720 x 360, options", "sontra52-6ink.ppd", page(83, 29, CUPS_CSPACE_SRGB, 16, 720, 360),
         "MediaType=Glossy Sontra52Halftone=Dither Sontra52Rendering=Vivid", "photo-6ink-dither-720x360-glossy-vivid",
         ""},
        {"gray, 8 bits", "sontra52-6ink.ppd", page(64, 30, CUPS_CSPACE_W, 8), "", "gray-black-diffusion-360-plain", ""},
        {"gray (gamma 2.2), 16 bits", "sontra52-4ink.ppd", page(50, 20, CUPS_CSPACE_SW, 16), "",
         "text-black-two-level-360-plain", ""},
        {"black", "sontra52-black.ppd", page(40, 20, CUPS_CSPACE_K, 8), "Sontra52Halftone=Dither",
         "gray-black-dither-360-plain", ""},
        {"RGB on the black printer", "sontra52-black.ppd", page(45, 21, CUPS_CSPACE_RGB, 8), "",
         "gray-black-diffusion-360-plain", ""},
        {"colour settings", "sontra52-6ink.ppd", page(60, 22, CUPS_CSPACE_RGB, 8),
         "Sontra52Brightness=Custom.20 Sontra52Contrast=-10 Sontra52Saturation=+30",
         "photo-6ink-diffusion-360-plain-standard", "--brightness 20 --contrast -10 --saturation 30"},
        {"no PPD: the printer with most inks", "", page(30, 10, CUPS_CSPACE_RGB, 8), "",
         "photo-6ink-diffusion-360-plain-standard", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteRaster(dir_.File("raster.ras"), {c.page});
        // An empty name must stay empty: passed through Ppd it would become the path of the
        // directory, and Filter would set PPD instead of removing it.
        const CommandRun run = Filter(c.ppd[0] == '\0' ? "" : Ppd(c.ppd), c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("PAGE: 1 1"), std::string::npos) << run.err;
        std::vector<StreamPage> pages;
        std::string error;
        ASSERT_TRUE(testing::ReadStreamFile(dir_.File("job.planes"), &pages, &error)) << error;
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].page.modeName, c.mode);
        EXPECT_EQ(pages[0].page.width, c.page.width);
        EXPECT_EQ(pages[0].page.height, c.page.height);
        EXPECT_EQ(pages[0].page.xResolution, c.page.xResolution);
        EXPECT_EQ(pages[0].page.yResolution, c.page.yResolution);
        testing::WritePnm(dir_.File("picture.pnm"), c.page);
        testing::ExpectPrintMakesTheSamePlanes(dir_, dir_.File("picture.pnm"), pages[0], c.printOptions);
    }
}

TEST_F(RasterFilter, PagesOfOneJobKeepTheirOwnSizeAndStartAfresh) {
    // The same picture twice: error diffusion must not carry the first
    // page's error into the second.
    const RasterPage first = testing::PatternPage(70, 25, CUPS_CSPACE_RGB, 8);
    const RasterPage second = testing::PatternPage(33, 12, CUPS_CSPACE_RGB, 8);
    testing::WriteRaster(dir_.File("raster.ras"), {first, second, first});
    const CommandRun run = Filter(Ppd("sontra52-6ink.ppd"), "");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<StreamPage> pages;
    std::string error;
    ASSERT_TRUE(testing::ReadStreamFile(dir_.File("job.planes"), &pages, &error)) << error;
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].page.width, 33u);
    // Compared as a bool, so a failure does not print the whole planes.
    EXPECT_TRUE(pages[0].planes == pages[2].planes);
    for (const char* line : {"PAGE: 1 1", "PAGE: 2 1", "PAGE: 3 1", "INFO: printed 3 pages"}) {
        EXPECT_NE(run.err.find(line), std::string::npos) << line << " in " << run.err;
    }
}

TEST_F(RasterFilter, BadInputAndOptionsEndTheJobWithOneError) {
    struct Case {
        const char* name;
        std::vector<RasterPage> pages;  // empty: not a raster at all
        std::string options;
        const char* message;
    };
    RasterPage cmyk = testing::PatternPage(8, 2, CUPS_CSPACE_CMYK, 8);
    RasterPage oneBit = testing::PatternPage(8, 2, CUPS_CSPACE_W, 1);
    RasterPage at600 = testing::PatternPage(8, 2, CUPS_CSPACE_RGB, 8);
    at600.xResolution = at600.yResolution = 600;
    RasterPage cut = testing::PatternPage(20, 10, CUPS_CSPACE_RGB, 8);
    // The header still promises 10 rows but only 6 are written, so the data ends inside the page.
    cut.rowsWritten = 6;
    const RasterPage good = testing::PatternPage(8, 2, CUPS_CSPACE_RGB, 8);
    // The 6 in the CMYK message is the numeric value of CUPS_CSPACE_CMYK. The conflict message
    // names ColorModel=RGB although the job does not pass it. The cut page comes after a good one,
    // so the error has to name page 2.
    const Case cases[] = {
        {"CMYK", {cmyk}, "", "ERROR: page 1: colour space 6 is not supported"},
        {"one bit", {oneBit}, "", "ERROR: page 1: 1 bits per colour are not supported (8 or 16)"},
        {"no mode at 600 dpi", {at600}, "", "ERROR: page 1: the Sontra52 Six-Ink has no print mode for"},
        {"conflicting options", {good}, "Sontra52Halftone=TwoLevel", "Sontra52Halftone=TwoLevel, ColorModel=RGB"},
        {"setting out of range", {good}, "Sontra52Contrast=90", "ERROR: bad value '90' for Sontra52Contrast"},
        {"truncated raster", {good, cut}, "", "ERROR: page 2: the raster ends inside page 2"},
        {"not a raster", {}, "", "ERROR: the input is not CUPS raster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pages.empty()) {
            testing::WriteBytes(dir_.File("raster.ras"), {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'});
        } else {
            testing::WriteRaster(dir_.File("raster.ras"), c.pages);
        }
        const CommandRun run = Filter(Ppd("sontra52-6ink.ppd"), c.options);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A consumer can tell the job did not finish: the stream is refused.
        std::vector<StreamPage> pages;
        std::string error;
        // This holds for the truncated raster too, where page 1 was good: one whole page does not
        // make a finished stream.
        EXPECT_FALSE(testing::ReadStreamFile(dir_.File("job.planes"), &pages, &error));
    }
}

TEST_F(RasterFilter, APpdMadeFromAPackReadsThatPack) {
    std::filesystem::copy_file(SONTRA52_DEFAULT_PACK_PATH, dir_.File("studio.pack"));
    const CommandRun ppd =
        testing::RunCommandLine(std::string(SONTRA52_COMMAND) + " ppd --pack " + Quote(dir_.File("studio.pack")) +
                                    " -o " + Quote(dir_.File("studio")),
                                dir_.File("ppd.out"), dir_.File("ppd.err"));
    ASSERT_EQ(ppd.status, 0) << ppd.err;
    testing::WriteRaster(dir_.File("raster.ras"), {testing::PatternPage(16, 4, CUPS_CSPACE_RGB, 8)});
    // This run shows that the PPD works while its pack exists, so the later failure points to the
    // removed file.
    const CommandRun printed = Filter(dir_.File("studio/sontra52-4ink.ppd"), "");
    EXPECT_EQ(printed.status, 0) << printed.err;
    // Without its pack the printer cannot print, and says which file is missing.
    std::filesystem::remove(dir_.File("studio.pack"));
    const CommandRun missing = Filter(dir_.File("studio/sontra52-4ink.ppd"), "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(dir_.File("studio.pack") + ": No such file"), std::string::npos) << missing.err;
}

// CUPS cancels a job with SIGTERM: the filter stops at the next row, says so
// without an error, and leaves a stream without its end.
TEST_F(RasterFilter, ACancelledJobStopsAtTheNextRow) {
    // The raster comes through a pipe so that the test decides how much the filter has read: with
    // rows held back, it cannot finish the page before the signal is sent.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string err = dir_.File("filter.err");
    const std::string out = dir_.File("job.planes");
    const std::string ppd = Ppd("sontra52-6ink.ppd");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(input[0], 0);
        // While the child held its own copy of the write end, its input would never reach end of
        // file.
        close(input[1]);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(outFd, 1);
        dup2(errFd, 2);
        setenv("PPD", ppd.c_str(), 1);
        // No file name follows the empty options, so the filter reads the raster from standard
        // input, which is the pipe.
        execl(SONTRA52_FILTER, SONTRA52_FILTER, "9", "user", "title", "1", "", static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit leaves without running the exit handlers copied
        // from the test process.
        _exit(127);
    }
    // With the read end open here too, writes after the filter's exit would not fail with EPIPE
    // and could block once the pipe is full.
    close(input[0]);
    // A page header and its first rows; the rest follows after the signal.
    const RasterPage page = testing::PatternPage(64, 40, CUPS_CSPACE_RGB, 8);
    cups_raster_t* raster = cupsRasterOpen(input[1], CUPS_RASTER_WRITE);
    cups_page_header2_t header = testing::RasterHeader(page);
    ASSERT_NE(cupsRasterWriteHeader2(raster, &header), 0u);
    std::vector<uint8_t> row(header.cupsBytesPerLine, 0x80);
    for (int y = 0; y < 5; ++y) cupsRasterWritePixels(raster, row.data(), header.cupsBytesPerLine);
    // Polls for about 10 seconds at most (1000 times 10 ms) until the filter reports the page. A
    // signal sent before that could arrive while the filter is still starting, and would not test
    // a cancel within a page.
    for (int wait = 0; wait < 1000 && testing::ReadText(err).find("INFO: page 1:") == std::string::npos; ++wait) {
        usleep(10000);
    }
    ASSERT_NE(testing::ReadText(err).find("INFO: page 1:"), std::string::npos) << testing::ReadText(err);
    kill(child, SIGTERM);
    signal(SIGPIPE, SIG_IGN);  // the filter may be gone before the rest is written
    // These 35 rows give the filter a next row to stop at. The results are ignored, since writing
    // fails once the filter has gone.
    for (int y = 5; y < 40; ++y) cupsRasterWritePixels(raster, row.data(), header.cupsBytesPerLine);
    cupsRasterClose(raster);
    // cupsRasterClose leaves the descriptor open. Closing it before waitpid ends the filter's
    // input; otherwise a filter still reading and this test could wait for each other forever.
    close(input[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A filter that did not catch SIGTERM would be killed by it and fail here, while one that
    // handled it exits by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "the filter died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string messages = testing::ReadText(err);
    EXPECT_NE(messages.find("INFO: the job was cancelled on page 1"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("ERROR"), std::string::npos) << messages;
    std::vector<StreamPage> pages;
    std::string error;
    EXPECT_FALSE(testing::ReadStreamFile(out, &pages, &error));
    // The text tells a stream that was begun and cut short from a file that is missing or holds
    // something else.
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

TEST_F(RasterFilter, ArgumentsAreCupsFilterArguments) {
    const CommandRun run =
        testing::RunCommandLine(std::string(SONTRA52_FILTER) + " 1 user title", dir_.File("out"), dir_.File("err"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Usage: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("job-id user title copies options [file]"), std::string::npos) << run.err;
    // Here the argument count is right, with '' as empty options, so the run gets as far as
    // opening the file.
    const CommandRun noFile =
        testing::RunCommandLine(std::string(SONTRA52_FILTER) + " 1 user title 1 '' " + Quote(dir_.File("none.ras")),
                                dir_.File("out"), dir_.File("err"));
    EXPECT_EQ(noFile.status, 1);
    EXPECT_NE(noFile.err.find("ERROR: cannot open "), std::string::npos) << noFile.err;
}

}  // namespace
}  // namespace sontra52::tools

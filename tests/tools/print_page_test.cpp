// The page pipeline: it splits a dither page over band instances but never an
// error-diffusion page, leaves no file when it fails, and what it relies on
// holds: the word-wise dot count agrees with a bit-by-bit count, and the proof
// rendered in bands of whole boxes is the proof rendered whole.
#include "print/print_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "command_fixtures.h"
#include "image_fixtures.h"
#include "print/dot_count.h"
#include "print/print_modes.h"
#include "print/proof.h"

namespace sontra52::tools {
namespace {

uint64_t CountBits(const std::vector<uint8_t>& row, int32_t width) {
    uint64_t dots = 0;
    for (int32_t x = 0; x < width; ++x) dots += (row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1u;
    return dots;
}

// Band instances: a dither page asks for them and prints the same bytes on
// those it gets (here: none beyond its own, or one more); an error-diffusion
// page never asks. The coverage and files must not depend on it either.
TEST(PrintPage, OnlyADitherPageTakesBandInstancesAndPrintsTheSameOnThoseItGets) {
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes, &error)) << error;
    testing::ScratchDir dir;
    for (const PrintModeChoice* m : EngineModes(modes)) {
        SessionOptions options;
        options.settings = m->settings;
        options.mode = m->mode;
        options.mode.lineWidth = 50;
        const int32_t sourceBytes = m->mode.sourceFormat == 0 ? 1 : 3;
        auto rows = [&](int32_t first, int32_t count, uint8_t* out) {
            for (int32_t i = 0; i < count * 50 * sourceBytes; ++i) out[i] = static_cast<uint8_t>((first * 7 + i) % 251);
        };
        std::filesystem::create_directories(dir.File(m->name));
        std::vector<std::string> printed;  // all files of a run, in order
        for (int opened : {-1, 0, 1}) {    // one thread; four threads with 0 or 1 extra instances to be had
            SCOPED_TRACE(m->name + " with " + std::to_string(opened) + " band instances");
            Session session;
            ASSERT_TRUE(OpenSession(DefaultPack(), options, &session, &error)) << error;
            int calls = 0;
            PageOptions page;
            page.threads = opened < 0 ? 1 : 4;
            page.openInstance = [&](Session* band, std::string* why) {
                if (++calls > opened) {
                    *why = "out of memory";
                    return false;
                }
                return OpenSession(DefaultPack(), options, band, why);
            };
            PageOutput output;
            ASSERT_TRUE(PrintPage(&session, 300, rows, dir.File(m->name + "/page"), page, nullptr, &output, &error))
                << error;
            CloseSession(&session);
            const bool dither = m->method != HalftoneKind::Diffusion;
            EXPECT_EQ(calls, !dither || opened < 0 ? 0 : opened + 1);
            std::string files;
            for (const std::string& file : dir.Entries(m->name))
                files += testing::ReadText(dir.File(m->name + "/" + file));
            printed.push_back(files);
            EXPECT_EQ(dir.Entries(m->name).size(), static_cast<size_t>(m->inks + 1));
        }
        EXPECT_TRUE(printed[0] == printed[1] && printed[0] == printed[2]) << m->name;
    }
}

// The word-wise count against a bit-by-bit count, at every length around
// word and byte boundaries and with set bits past the row's end.
TEST(DotCount, MatchesABitByBitCount) {
    std::vector<uint8_t> row(40);
    uint32_t random = 1;
    for (int fill = 0; fill < 3; ++fill) {
        for (uint8_t& b : row) {
            random = random * 1103515245u + 12345u;
            b = fill == 0 ? 0xFF : fill == 1 ? static_cast<uint8_t>(random >> 24) : 0x80;
        }
        for (int32_t width = 0; width <= 8 * static_cast<int32_t>(row.size()); ++width) {
            ASSERT_EQ(CountDots(row.data(), width), CountBits(row, width)) << "fill " << fill << ", width " << width;
        }
    }
}

// The pipeline draws the proof band by band, each band on a renderer of its
// own; that must be the proof one renderer makes of the whole page.
TEST(ProofBands, BandsOfWholeBoxesGiveTheWholeProof) {
    struct Case {
        int32_t planes, width, height, xDpi, yDpi;
    };
    const Case cases[] = {
        {6, 83, 131, 1440, 720}, {4, 40, 67, 720, 720}, {1, 19, 200, 2880, 1440}, {6, 9, 3, 360, 360}};
    uint32_t random = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.planes) + " planes at " + std::to_string(c.xDpi) + "x" + std::to_string(c.yDpi));
        const int32_t rowBytes = (c.width + 7) / 8;
        std::vector<uint8_t> dots(static_cast<size_t>(rowBytes) * c.planes * c.height);
        for (uint8_t& b : dots) b = static_cast<uint8_t>((random = random * 1103515245u + 12345u) >> 24);
        const size_t pageRow = static_cast<size_t>(rowBytes) * c.planes;

        ProofRenderer whole;
        StartProof(c.planes, c.width, c.height, c.xDpi, c.yDpi, 100, 40, &whole);
        const size_t proofRow = static_cast<size_t>(whole.proofWidth) * 3;
        std::vector<uint8_t> expected(proofRow * whole.proofHeight);
        size_t rows = 0;
        for (int32_t y = 0; y < c.height; ++y) {
            if (AddProofRow(&whole, dots.data() + pageRow * y, rowBytes, expected.data() + proofRow * rows)) ++rows;
        }
        if (FlushProof(&whole, expected.data() + proofRow * rows)) ++rows;
        ASSERT_EQ(rows, static_cast<size_t>(whole.proofHeight));

        const ProofBandFunction draw =
            VirtualPrinterProof(PlaneImageFormat{c.planes, c.width, c.height, c.xDpi, c.yDpi, 100, 40});
        const int32_t bandRows = PageBandRows(whole.boxHeight);
        ASSERT_EQ(bandRows % whole.boxHeight, 0);
        std::vector<uint8_t> banded(expected.size() + proofRow);  // room for one row too many
        rows = 0;
        for (int32_t first = 0; first < c.height; first += bandRows) {
            rows += static_cast<size_t>(draw(dots.data() + pageRow * first, std::min(bandRows, c.height - first),
                                             rowBytes, banded.data() + proofRow * rows));
        }
        ASSERT_EQ(rows, static_cast<size_t>(whole.proofHeight));
        banded.resize(expected.size());
        EXPECT_TRUE(banded == expected);
    }
}

// A proof drawer of another kind with shared state gets one band at a time,
// however many threads the page has, and the bands' rows make the proof.
TEST(ProofBands, ADrawerWithSharedStateGetsOneBandAtATime) {
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes, &error)) << error;
    const PrintModeChoice* mode = EngineModes(modes).front();
    SessionOptions options;
    options.settings = mode->settings;
    options.mode = mode->mode;
    options.mode.lineWidth = 64;
    Session session;
    ASSERT_TRUE(OpenSession(DefaultPack(), options, &session, &error)) << error;
    const ProofBandFunction virtualPrinter = VirtualPrinterProof(SessionImageFormat(session, 500));
    std::atomic<int> drawing{0};
    int most = 0;  // written only by the one drawing
    PageOptions page;
    page.threads = 4;
    page.proofOneBandAtATime = true;
    page.proof = [&](const uint8_t* dots, int32_t rows, int32_t stride, uint8_t* rgb) {
        most = std::max(most, ++drawing);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int32_t written = virtualPrinter(dots, rows, stride, rgb);
        --drawing;
        return written;
    };
    testing::ScratchDir dir;
    PageOutput output;
    const int32_t sourceBytes = mode->mode.sourceFormat == 0 ? 1 : 3;
    EXPECT_TRUE(PrintPage(
        &session, 500,
        [&](int32_t, int32_t count, uint8_t* out) { std::fill(out, out + count * 64 * sourceBytes, 77); },
        dir.File("page"), page, nullptr, &output, &error))
        << error;
    CloseSession(&session);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(dir.Entries().size(), static_cast<size_t>(mode->inks + 1));
}

}  // namespace
}  // namespace sontra52::tools

/*
 * Times one page from image file to written output. BenchPage decodes the image, lays it out,
 * opens a session and runs PrintPage, with separate clocks for decoding and set-up and one for the
 * whole. ProjectedWall then estimates from those stage times how long the page would take on a
 * given number of cores.
 */
#include "print/page_bench.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "image/image.h"
#include "image/png_write.h"
#include "image/scale.h"
#include "print/page_layout.h"
#include "print/test_chart.h"

namespace sontra52::tools {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

std::vector<const PrintModeChoice*> BenchPageModes(const std::vector<PrintModeChoice>& modes) {
    std::vector<const PrintModeChoice*> picked;
    const std::pair<int32_t, HalftoneKind> wanted[] = {
        {6, HalftoneKind::Diffusion}, {6, HalftoneKind::Dither}, {1, HalftoneKind::Diffusion}};
    // A combination the pack lacks is skipped without an error, so the result may be shorter than
    // this list, or empty. The pointers refer to elements of modes, which must outlive them.
    for (const auto& [inks, method] : wanted) {
        ModeFilter filter;
        filter.inks = inks;
        filter.method = static_cast<int32_t>(method);
        filter.xResolution = 1440;
        filter.yResolution = 720;
        std::string ignored;
        if (const PrintModeChoice* m = ChooseMode(modes, filter, &ignored)) picked.push_back(m);
    }
    return picked;
}

bool WriteBenchPhoto(const std::string& path, int32_t width, int32_t height, std::string* error) {
    Image image;
    if (!AllocateImage(width, height, 3, &image, error)) return false;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // The offset is computed in size_t, since rowBytes comes first in the product, so large images
    // do not overflow 32 bits.
    for (int32_t y = 0; y < height; ++y) ChartRow(width, height, y, false, image.pixels.data() + rowBytes * y);
    return WritePngFile(path, image, error);
}

bool BenchPage(const Pack& pack, const PrintModeChoice& mode, const std::string& imagePath, int32_t width,
               int32_t height, const std::string& outDir, int32_t threads, PageBenchResult* result,
               std::string* error) {
    *result = PageBenchResult{};
    result->threads = threads;
    const auto start = Clock::now();
    Image image;
    if (!ReadImageFile(imagePath, &image, error)) return false;
    // One-ink modes print from gray and the others from RGB. The conversion falls inside the
    // decode time.
    image = mode.inks == 1 ? ToGray(image) : ToRgb(image);
    result->decode = SecondsSince(start);

    // A second clock starts here, so that decoding is not counted again in setup. The order below
    // is fixed: the layout needs the decoded image's size, and the session needs the page width
    // from the layout.
    const auto setupStart = Clock::now();
    PageRequest request;
    // With width at 0 or below, height is ignored and the page is A4.
    if (width > 0) {
        request.size = PageSize::Pixels;
        request.width = width;
        request.height = height;
    } else if (!ParsePaper("a4", &request)) {
        *error = "no A4 paper";
        return false;
    }
    PageLayout layout;
    if (!LayoutPage(request, image.width, image.height, mode.mode.xResolution, mode.mode.yResolution, &layout, error)) {
        return false;
    }
    // Changes the image in place to suit the layout, so it must come before the row source is
    // built from that image.
    ArrangeImage(layout, &image);
    const PagePlacement& placement = layout.placement;
    result->pageWidth = placement.pageWidth;
    result->pageHeight = placement.pageHeight;
    PageRowSource rows;
    BuildPageRowSource(image, placement, &rows);
    const SessionOptions options = SessionOptionsFor(mode, placement.pageWidth);
    Session session;
    if (!OpenSession(pack, options, &session, error)) return false;
    result->setup = SecondsSince(setupStart);

    PageOptions pageOptions;
    pageOptions.threads = threads;
    pageOptions.openInstance = [&](Session* band, std::string* bandError) {
        return OpenSession(pack, options, band, bandError);
    };
    PageOutput output;
    const bool printed = PrintPage(
        &session, placement.pageHeight,
        [&](int32_t first, int32_t count, uint8_t* out) { ReadPageRows(rows, first, count, out); }, outDir + "/page",
        pageOptions, nullptr, &output, error);
    CloseSession(&session);
    // The stages and wall time are stored even when printing failed. The return value tells
    // whether they describe a finished page.
    result->stages = output.stages;
    result->wall = SecondsSince(start);
    return printed;
}

// With halftone 4 s, other stages 6 s and 4 cores, a diffusion page takes max(4, 10 / 4) = 4 s,
// bound by its halftoning; on 2 cores it takes max(4, 5) = 5 s. A dither page spreads all 10 s and
// takes 2.5 s on 4 cores. Decode and set-up are added in full, and a core count below 1 counts as
// 1.
double ProjectedWall(const PageBenchResult& result, bool diffusion, int32_t cores) {
    const PageStages& s = result.stages;
    const double serial = diffusion ? s.halftone : 0;
    const double spread = s.scale + s.planes + s.proof + (diffusion ? 0 : s.halftone);
    // Whatever runs beside an error-diffusion page's halftoning hides behind it
    // as long as the other cores keep up.
    const double overlapped =
        diffusion ? std::max(serial, (serial + spread) / std::max(1, cores)) : spread / std::max(1, cores);
    return result.decode + result.setup + overlapped;
}

}  // namespace sontra52::tools

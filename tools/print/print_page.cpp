#include "print/print_page.h"

#include "common/result_codes.h"

namespace sontra52::tools {
namespace {

// Rows between progress reports, so the bar's lock is rarely taken.
constexpr int32_t kProgressStep = 64;

}  // namespace

bool HalftonePage(Session* session, int32_t pageHeight, const PageRowFunction& rows, const PlaneRowSink& sink,
                  Progress* progress, std::string* error) {
    const PrintMode& mode = session->mode;
    const int32_t width = mode.lineWidth;
    const int32_t planes = PlaneCount(mode);
    const int32_t sourceBytes = mode.sourceFormat == 0 ? 1 : 3;
    const int32_t rowBytes = (width + 7) / 8;

    // Row y's planes lie one after another, planeStride = rowBytes apart.
    std::vector<uint8_t> source(static_cast<size_t>(width) * sourceBytes);
    std::vector<uint8_t> dots(static_cast<size_t>(rowBytes) * planes);
    for (int32_t y = 0; y < pageHeight; ++y) {
        rows(y, source.data());
        const int32_t code = Halftone(session->halftone, source.data(), dots.data(), rowBytes, 0,
                                      static_cast<uint32_t>(width), 0, 0, static_cast<uint32_t>(y), 0, 0);
        if (code != SONTRA52_OK) {
            *error = "Halftone on row " + std::to_string(y) + " failed with " + DescribeResult(code);
            return false;
        }
        if (!sink(dots.data(), rowBytes, error)) return false;
        if (progress != nullptr && (y + 1) % kProgressStep == 0) AdvanceProgress(progress, kProgressStep);
    }
    if (progress != nullptr) AdvanceProgress(progress, static_cast<uint64_t>(pageHeight % kProgressStep));
    return true;
}

PlaneImageFormat SessionImageFormat(const Session& session, int32_t pageHeight) {
    const PrintMode& mode = session.mode;
    return PlaneImageFormat{PlaneCount(mode),        mode.lineWidth,   pageHeight,
                            mode.xResolution,        mode.yResolution, session.lut->densityLow,
                            session.lut->densityHigh};
}

bool PrintPage(Session* session, int32_t pageHeight, const PageRowFunction& rows, const std::string& outputBase,
               Progress* progress, PageOutput* output, std::string* error) {
    *output = PageOutput{};
    PlaneImages images;
    if (!OpenPlaneImages(SessionImageFormat(*session, pageHeight), outputBase, &images, error)) return false;
    const bool halftoned = HalftonePage(
        session, pageHeight, rows,
        [&](const uint8_t* planes, int32_t planeStride, std::string* why) {
            return WritePlaneImagesRow(&images, planes, planeStride, why);
        },
        progress, error);
    if (!halftoned) {
        AbandonPlaneImages(&images);
        return false;
    }
    return FinishPlaneImages(&images, output, error);
}

}  // namespace sontra52::tools

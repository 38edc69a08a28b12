#include "print/print_page.h"

#include <bit>

#include "common/output_file.h"
#include "common/result_codes.h"
#include "image/png_write.h"
#include "print/print_modes.h"
#include "print/proof.h"

namespace sontra52::tools {
namespace {

// Rows between progress reports, so the bar's lock is rarely taken.
constexpr int32_t kProgressStep = 64;

struct PageFiles {
    std::vector<OutputFile> files;      // planes, then the proof
    std::vector<PngRowWriter> writers;  // in place: libpng keeps their address
};

void Abandon(PageFiles* page) {
    for (PngRowWriter& writer : page->writers) DestroyPngRowWriter(&writer);
    AbortOutputs(&page->files);
}

}  // namespace

uint64_t CountDots(const uint8_t* row, int32_t width) {
    const int32_t whole = width / 8;
    uint64_t dots = 0;
    for (int32_t i = 0; i < whole; ++i) dots += static_cast<uint64_t>(std::popcount(row[i]));
    if (width % 8 != 0) {
        const uint8_t mask = static_cast<uint8_t>(0xFF00u >> (width % 8));
        dots += static_cast<uint64_t>(std::popcount(static_cast<uint8_t>(row[whole] & mask)));
    }
    return dots;
}

bool PrintPage(Session* session, int32_t pageHeight, const PageRowFunction& rows, const std::string& outputBase,
               Progress* progress, PageOutput* output, std::string* error, const ProofProfile* proofProfile) {
    const PrintMode& mode = session->mode;
    const int32_t width = mode.lineWidth;
    const int32_t planes = PlaneCount(mode);
    const int32_t sourceBytes = mode.sourceFormat == 0 ? 1 : 3;
    const int32_t rowBytes = (width + 7) / 8;
    const std::vector<std::string>& inks = InkNames(planes);

    ProofRenderer proof;
    StartProof(planes, width, pageHeight, mode.xResolution, mode.yResolution, session->lut->densityLow,
               session->lut->densityHigh, &proof);
    ProfileProofRenderer profileProof;
    if (proofProfile != nullptr) {
        StartProfileProof(*proofProfile, planes, width, pageHeight, mode.xResolution, mode.yResolution, &profileProof);
    }
    auto addProofRow = [&](const uint8_t* rowPlanes, uint8_t* rgbOut) {
        return proofProfile != nullptr ? AddProfileProofRow(&profileProof, rowPlanes, rowBytes, rgbOut)
                                       : AddProofRow(&proof, rowPlanes, rowBytes, rgbOut);
    };
    auto flushProof = [&](uint8_t* rgbOut) {
        return proofProfile != nullptr ? FlushProfileProof(&profileProof, rgbOut) : FlushProof(&proof, rgbOut);
    };

    *output = PageOutput{};
    PageFiles page;
    page.files.resize(planes + 1);
    page.writers.resize(planes + 1);
    for (int32_t k = 0; k <= planes; ++k) {
        const std::string path = outputBase + "-" + (k < planes ? inks[k] : std::string("proof")) + ".png";
        const bool isProof = k == planes;
        if (!OpenOutput(path, &page.files[k], error) ||
            !OpenPngRowWriter(page.files[k].file, isProof ? proof.proofWidth : width,
                              isProof ? proof.proofHeight : pageHeight, isProof ? PngPixels::Rgb : PngPixels::Dots,
                              &page.writers[k], error)) {
            Abandon(&page);
            return false;
        }
        (isProof ? output->proofFile : output->planeFiles.emplace_back()) = path;
    }

    // Row y's planes lie one after another, planeStride = rowBytes apart.
    std::vector<uint8_t> source(static_cast<size_t>(width) * sourceBytes);
    std::vector<uint8_t> dots(static_cast<size_t>(rowBytes) * planes);
    std::vector<uint8_t> proofRow(static_cast<size_t>(proof.proofWidth) * 3);
    std::vector<uint64_t> dotCounts(planes, 0);
    for (int32_t y = 0; y < pageHeight; ++y) {
        rows(y, source.data());
        const int32_t code = Halftone(session->halftone, source.data(), dots.data(), rowBytes, 0,
                                      static_cast<uint32_t>(width), 0, 0, static_cast<uint32_t>(y), 0, 0);
        if (code != SONTRA52_OK) {
            *error = "Halftone on row " + std::to_string(y) + " failed with " + DescribeResult(code);
            Abandon(&page);
            return false;
        }
        for (int32_t k = 0; k < planes; ++k) {
            const uint8_t* plane = dots.data() + static_cast<size_t>(k) * rowBytes;
            dotCounts[k] += CountDots(plane, width);
            if (!WritePngRow(&page.writers[k], plane, error)) {
                Abandon(&page);
                return false;
            }
        }
        if (addProofRow(dots.data(), proofRow.data()) && !WritePngRow(&page.writers[planes], proofRow.data(), error)) {
            Abandon(&page);
            return false;
        }
        if (progress != nullptr && (y + 1) % kProgressStep == 0) AdvanceProgress(progress, kProgressStep);
    }
    if (progress != nullptr) AdvanceProgress(progress, static_cast<uint64_t>(pageHeight % kProgressStep));
    if (flushProof(proofRow.data()) && !WritePngRow(&page.writers[planes], proofRow.data(), error)) {
        Abandon(&page);
        return false;
    }
    for (PngRowWriter& writer : page.writers) {
        if (!FinishPngRowWriter(&writer, error)) {
            Abandon(&page);
            return false;
        }
    }
    if (!CommitOutputs(&page.files, error)) return false;
    const double pageDots = static_cast<double>(width) * pageHeight;
    for (uint64_t n : dotCounts)
        output->coverage.push_back(pageDots > 0 ? 100.0 * static_cast<double>(n) / pageDots : 0);
    return true;
}

}  // namespace sontra52::tools

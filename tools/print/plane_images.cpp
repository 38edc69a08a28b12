/*
 * Writes one page as a set of PNG files, one for each ink plane and one for the proof, while
 * counting the planes' dots. OpenPlaneImages comes first, then WritePlaneImagesRow for each row
 * from the top down, then FinishPlaneImages, which commits the set and turns the counts into
 * coverage. Planes take the first slots of the file and writer lists, and the proof takes the slot
 * after them. When a PNG writer fails, AbandonFile names the file in the error and drops the whole
 * set.
 */
#include "print/plane_images.h"

#include "print/print_modes.h"

namespace sontra52::tools {

// The writers go first, while the files they write to are still open. Also runs when opening
// stopped halfway, with later slots still in their initial state.
void AbandonPlaneImages(PlaneImages* images) {
    for (PngRowWriter& writer : images->writers) DestroyPngRowWriter(&writer);
    AbortOutputs(&images->files);
}

namespace {

// A PNG writer's failure, with the file it was writing.
bool AbandonFile(PlaneImages* images, size_t k, std::string* error) {
    *error = "cannot write " + images->files[k].path + ": " + *error;
    // Comes after the message, which still needs the path from the file's entry.
    AbandonPlaneImages(images);
    return false;
}

}  // namespace

bool OpenPlaneImages(const PlaneImageFormat& format, const std::string& outputBase, PlaneImages* images,
                     std::string* error) {
    const int32_t planes = format.planes;
    const std::vector<std::string>& inks = InkNames(planes);
    images->format = format;
    StartProof(planes, format.width, format.height, format.xResolution, format.yResolution, format.densityLow,
               format.densityHigh, &images->proof);
    // Both lists get their full size before the first writer is opened, because growing them later
    // would move the entries.
    images->files.assign(planes + 1, OutputFile{});
    images->writers.assign(planes + 1, PngRowWriter{});
    // Three bytes per RGB pixel; the proof's width is known only after StartProof.
    images->proofRow.assign(static_cast<size_t>(images->proof.proofWidth) * 3, 0);
    images->dotCounts.assign(planes, 0);
    images->output = PageOutput{};
    for (int32_t k = 0; k <= planes; ++k) {
        const bool isProof = k == planes;
        const std::string path = outputBase + "-" + (isProof ? std::string("proof") : inks[k]) + ".png";
        if (!OpenOutput(path, &images->files[k], error)) {
            AbandonPlaneImages(images);
            return false;
        }
        // The proof has its own, separate size and is in colour; the planes are 1-bit pictures of
        // the page's full size.
        if (!OpenPngRowWriter(images->files[k].file, isProof ? images->proof.proofWidth : format.width,
                              isProof ? images->proof.proofHeight : format.height,
                              isProof ? PngPixels::Rgb : PngPixels::Dots, &images->writers[k], error)) {
            return AbandonFile(images, static_cast<size_t>(k), error);
        }
        (isProof ? images->output.proofFile : images->output.planeFiles.emplace_back()) = path;
    }
    return true;
}

bool WritePlaneImagesRow(PlaneImages* images, const uint8_t* planes, int32_t planeStride, std::string* error) {
    const int32_t count = images->format.planes;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* plane = planes + static_cast<size_t>(k) * planeStride;
        images->dotCounts[k] += CountDots(plane, images->format.width);
        if (!WritePngRow(&images->writers[k], plane, error)) return AbandonFile(images, static_cast<size_t>(k), error);
    }
    // Not every page row completes a proof row; one is written only when AddProofRow says that
    // proofRow holds it.
    if (AddProofRow(&images->proof, planes, planeStride, images->proofRow.data()) &&
        !WritePngRow(&images->writers[count], images->proofRow.data(), error)) {
        return AbandonFile(images, static_cast<size_t>(count), error);
    }
    return true;
}

bool FinishPlaneImages(PlaneImages* images, PageOutput* output, std::string* error) {
    const int32_t count = images->format.planes;
    // Page rows still gathered for a last proof row must be written before the proof's PNG is
    // finished.
    if (FlushProof(&images->proof, images->proofRow.data()) &&
        !WritePngRow(&images->writers[count], images->proofRow.data(), error)) {
        return AbandonFile(images, static_cast<size_t>(count), error);
    }
    // Every PNG is completed before the commit, so a failure here leaves none of the set behind.
    for (size_t k = 0; k < images->writers.size(); ++k) {
        if (!FinishPngRowWriter(&images->writers[k], error)) return AbandonFile(images, k, error);
    }
    if (!CommitOutputs(&images->files, error)) return false;
    const double pageDots = static_cast<double>(images->format.width) * images->format.height;
    // In plane order, like planeFiles: 25000 dots on a page of 100000 are 25 percent. A page
    // without dots counts as 0 instead of dividing by zero.
    for (uint64_t n : images->dotCounts) {
        images->output.coverage.push_back(pageDots > 0 ? 100.0 * static_cast<double>(n) / pageDots : 0);
    }
    *output = images->output;
    return true;
}

}  // namespace sontra52::tools

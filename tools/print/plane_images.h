// One page's ink planes as pictures: a 1-bit PNG per ink and the proof,
// written row by row as the planes arrive, with each plane's dots counted.
// Used by print (planes from the library) and decode (planes from a stream).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "image/png_write.h"
#include "print/dot_count.h"
#include "print/proof.h"

namespace sontra52::tools {

// Seconds spent in each stage of a printed page, summed over its threads,
// and its wall time.
struct PageStages {
    double scale = 0;
    double halftone = 0;
    double planes = 0;  // dot count and PNG encoding of the ink planes
    double proof = 0;   // rendering the proof and encoding it
    double wall = 0;
};

struct PageOutput {
    std::vector<std::string> planeFiles;  // in plane order
    std::string proofFile;
    std::vector<double> coverage;  // percent of the page's dots, per plane
    PageStages stages;             // of print's pages
};

struct PlaneImageFormat {
    int32_t planes = 1;  // 1, 4 or 6, in the engines' plane order
    int32_t width = 0;   // dots
    int32_t height = 0;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    int32_t densityLow = 0;  // of the CmLut, for the proof
    int32_t densityHigh = 0;
};

struct PlaneImages {
    PlaneImageFormat format;
    ProofRenderer proof;
    std::vector<OutputFile> files;      // planes, then the proof
    std::vector<PngRowWriter> writers;  // in place: libpng keeps their address
    std::vector<uint8_t> proofRow;
    std::vector<uint64_t> dotCounts;
    PageOutput output;
};

// Opens <outputBase>-<ink>.png for every plane and <outputBase>-proof.png.
bool OpenPlaneImages(const PlaneImageFormat& format, const std::string& outputBase, PlaneImages* images,
                     std::string* error);
// The next row: plane k's packed bits at planes + k x planeStride.
bool WritePlaneImagesRow(PlaneImages* images, const uint8_t* planes, int32_t planeStride, std::string* error);
// After the last row: the files appear, all or none; *output names them.
bool FinishPlaneImages(PlaneImages* images, PageOutput* output, std::string* error);
// Removes everything written so far.
void AbandonPlaneImages(PlaneImages* images);

}  // namespace sontra52::tools

// One page through an open session: each page row is halftoned in one
// Halftone call into its planes, streamed to one 1-bit PNG per ink and to
// the proof, and the ink coverage is counted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "colour/profile_proof.h"
#include "common/progress.h"
#include "common/session.h"

namespace sontra52::tools {

// Fills page row y: lineWidth gray bytes or RGB triples, as the mode takes.
using PageRowFunction = std::function<void(int32_t y, uint8_t* out)>;

struct PageOutput {
    std::vector<std::string> planeFiles;  // in plane order
    std::string proofFile;
    std::vector<double> coverage;  // percent of the page's dots, per plane
};

// Writes <outputBase>-<ink>.png for every plane and <outputBase>-proof.png;
// the page is session->mode.lineWidth wide. Files appear only when all are
// complete. progress may be null. With a proof profile the proof goes through
// it (colour/profile_proof.h) instead of the virtual printer.
bool PrintPage(Session* session, int32_t pageHeight, const PageRowFunction& rows, const std::string& outputBase,
               Progress* progress, PageOutput* output, std::string* error, const ProofProfile* proofProfile = nullptr);

// Dots set in a packed row of width pixels (bits past width ignored).
uint64_t CountDots(const uint8_t* row, int32_t width);

}  // namespace sontra52::tools

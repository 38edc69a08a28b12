// One page through an open session: bands of page rows are scaled, halftoned
// into their planes, streamed to one 1-bit PNG per ink and to the proof, and
// the ink coverage is counted. With several threads these stages run at once
// on different bands; every stream still sees its rows in page order, so the
// files are the same bytes whatever the thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/session.h"

namespace sontra52::tools {

// Fills page rows first .. first + count - 1 one after another: lineWidth gray
// bytes or RGB triples each, as the mode takes. Called from several threads at
// once for different rows when the page has more than one thread.
using PageRowsFunction = std::function<void(int32_t first, int32_t count, uint8_t* out)>;

// Opens another instance pair set up like the page's own.
using OpenInstanceFunction = std::function<bool(Session* session, std::string* error)>;

struct PageOptions {
    int32_t threads = 1;  // at most 16 are used
    // A dither page (no state from row to row) halftones bands on up to
    // `threads` instances at once when this is given; error diffusion always
    // runs on the page's own instance, row after row.
    OpenInstanceFunction openInstance;
};

// Seconds spent in each stage, summed over threads, and the page's wall time.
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
    PageStages stages;
};

// Writes <outputBase>-<ink>.png for every plane and <outputBase>-proof.png;
// the page is session->mode.lineWidth wide. Files appear only when all are
// complete. progress counts the page's rows; it may be null.
bool PrintPage(Session* session, int32_t pageHeight, const PageRowsFunction& rows, const std::string& outputBase,
               const PageOptions& options, ProgressPart* progress, PageOutput* output, std::string* error);

// Rows per band, the unit of work handed between the stages: about this
// many, and a whole number of the proof's boxes, so that bands of the proof
// are rendered apart and on different threads.
inline constexpr int32_t kPageBandRows = 64;
int32_t PageBandRows(int32_t proofBoxHeight);

}  // namespace sontra52::tools

// One page through an open session. PrintPage: bands of page rows are
// scaled, halftoned into their planes, streamed to one 1-bit PNG per ink and
// to the proof, and the ink coverage is counted; with several threads these
// stages run at once on different bands, and every stream still sees its rows
// in page order, so the files are the same bytes whatever the thread count.
// HalftonePage: rows halftoned one after another into a sink, for rows that
// arrive in order (the CUPS filter).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/session.h"
#include "print/plane_images.h"

namespace sontra52::tools {

// Fills page row y: lineWidth gray bytes or RGB triples, as the mode takes.
using PageRowFunction = std::function<void(int32_t y, uint8_t* out)>;
// Takes one halftoned row: plane k's packed bits at planes + k x planeStride.
using PlaneRowSink = std::function<bool(const uint8_t* planes, int32_t planeStride, std::string* error)>;

// Halftones rows 0 .. pageHeight - 1 in order, handing each to sink; stops at
// the first failure of the library or the sink. progress may be null.
bool HalftonePage(Session* session, int32_t pageHeight, const PageRowFunction& rows, const PlaneRowSink& sink,
                  Progress* progress, std::string* error);

// What the proof and the plane images of a page in this session look like.
PlaneImageFormat SessionImageFormat(const Session& session, int32_t pageHeight);

// Fills page rows first .. first + count - 1 one after another: lineWidth gray
// bytes or RGB triples each, as the mode takes. Called from several threads at
// once for different rows when the page has more than one thread.
using PageRowsFunction = std::function<void(int32_t first, int32_t count, uint8_t* out)>;

// Opens another instance pair set up like the page's own.
using OpenInstanceFunction = std::function<bool(Session* session, std::string* error)>;

// Draws the proof of a band of page rows that starts on a proof box: dots
// holds the rows one after another, each the planes planeStride apart; the
// proof rows go to rgbRows one after another. Returns how many it wrote.
// Bands hold whole boxes; only the page's last may end inside one.
using ProofBandFunction =
    std::function<int32_t(const uint8_t* dots, int32_t rows, int32_t planeStride, uint8_t* rgbRows)>;

// The virtual printer's proof (print/proof.h), band by band.
ProofBandFunction VirtualPrinterProof(const PlaneImageFormat& format);

struct PageOptions {
    int32_t threads = 1;  // at most 16 are used
    // A dither page (no state from row to row) halftones bands on up to
    // `threads` instances at once when this is given, or on as many as open;
    // error diffusion always runs on the page's own instance, row after row.
    OpenInstanceFunction openInstance;
    // The proof's drawing, when not the virtual printer's (print/proof.h); it
    // must keep proof.h's box geometry. Bands are drawn on any thread, several
    // at once unless proofOneBandAtATime (for a drawer with shared state).
    ProofBandFunction proof;
    bool proofOneBandAtATime = false;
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

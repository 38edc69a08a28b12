// One page through an open session: each page row is halftoned in one
// Halftone call into its planes, which go on to a sink: for print, one 1-bit
// PNG per ink and the proof, with the ink coverage counted.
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

// Writes <outputBase>-<ink>.png for every plane and <outputBase>-proof.png;
// the page is session->mode.lineWidth wide. Files appear only when all are
// complete. progress may be null.
bool PrintPage(Session* session, int32_t pageHeight, const PageRowFunction& rows, const std::string& outputBase,
               Progress* progress, PageOutput* output, std::string* error);

}  // namespace sontra52::tools

// Writing and reading the ink-plane stream (see plane_stream_format.h): pages
// of packed one-bit planes, row by row, so neither side holds a page whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cups/plane_stream_format.h"

namespace sontra52::tools {

struct PlanePage {
    uint32_t width = 0;  // dots
    uint32_t height = 0;
    uint32_t xResolution = 0;  // dpi
    uint32_t yResolution = 0;
    // The paper in dots and where the planes lie on it; a page of planes
    // that covers the whole paper has paper = width x height, left = top = 0.
    uint32_t paperWidth = 0;
    uint32_t paperHeight = 0;
    uint32_t left = 0;
    uint32_t top = 0;
    int32_t densityLow = 0;  // of the colour table, for the proof
    int32_t densityHigh = 0;
    std::vector<plane_stream::Ink> inks;  // in plane order
    std::string modeName;
};

// Bytes of one plane's packed row.
inline uint32_t PlaneRowBytes(const PlanePage& page) { return (page.width + 7) / 8; }

// The ink order of the halftone engines for 1, 4 or 6 planes; empty otherwise.
std::vector<plane_stream::Ink> EngineInkOrder(int32_t planes);
// "cyan", "light-magenta", ...: the toolkit's plane names.
const char* InkName(plane_stream::Ink ink);

struct PlaneStreamWriter {
    std::FILE* file = nullptr;
    PlanePage page;
    uint32_t pages = 0;
    uint32_t rowsLeft = 0;
    bool inPage = false;
    uint32_t crc = 0;
    std::vector<uint8_t> buffer;
};

// Writes the file header to file (which stays the caller's).
bool StartPlaneStream(std::FILE* file, PlaneStreamWriter* writer, std::string* error);
// Refuses a page the reader would refuse (sizes, resolution, inks, name).
bool StartPlanePage(PlaneStreamWriter* writer, const PlanePage& page, std::string* error);
// One page row: plane k's packed bits at planes + k x planeStride.
bool WritePlaneRow(PlaneStreamWriter* writer, const uint8_t* planes, size_t planeStride, std::string* error);
// After the page's last row: the checksum.
bool FinishPlanePage(PlaneStreamWriter* writer, std::string* error);
// The end record, then a flush; every write is checked.
bool FinishPlaneStream(PlaneStreamWriter* writer, std::string* error);

struct PlaneStreamReader {
    std::FILE* file = nullptr;
    std::string name;  // for messages
    PlanePage page;
    uint32_t pages = 0;  // pages started
    uint32_t row = 0;    // the next row of the page
    uint32_t crc = 0;
    std::vector<uint8_t> buffer;
};

// Reads and checks the file header; name is used in messages.
bool OpenPlaneStream(std::FILE* file, const std::string& name, PlaneStreamReader* reader, std::string* error);
// The next page's header into reader->page, or *done at the end record.
bool ReadPlanePage(PlaneStreamReader* reader, bool* done, std::string* error);
// Row reader->row of the page: plane k at planes + k x PlaneRowBytes. After
// the last row the page checksum is read and checked.
bool ReadPlaneRow(PlaneStreamReader* reader, uint8_t* planes, std::string* error);

}  // namespace sontra52::tools

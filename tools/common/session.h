// One colour-matching and halftone instance pair set up from a pack, the way a
// printer driver sets them up before the first raster line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "sontra52.h"

namespace sontra52::tools {

struct SessionOptions {
    ColorSettings settings{};  // resources is filled in by OpenSession
    PrintMode mode{};
    bool calibrate = false;  // put the pack's calibration header in the resource table
    int32_t gamma = 0;       // gamma x 100 for the resource table; 0 = leave it out
};

struct Session {
    CmInstance* cm = nullptr;
    HalftoneInstance* halftone = nullptr;
    const CmLut* lut = nullptr;
    PrintMode mode{};
    std::vector<int32_t> requested;            // ids asked for, in order
    std::vector<unsigned char> resourceTable;  // storage of the ResourceTable
    int32_t gammaValue = 0;
    double colourSetupSeconds = 0;    // CmNew .. CmGetLut
    double halftoneSetupSeconds = 0;  // HalftoneNew .. next = -1
};

// Drives CmNew .. next = -1 and HalftoneNew .. next = -1 with blocks from the
// pack. On failure returns false, leaves nothing open, and *error names the
// step, the id and the result code.
bool OpenSession(const Pack& pack, const SessionOptions& options, Session* session, std::string* error);
void CloseSession(Session* session);

// Planes the halftone engines write for a print mode: 1, 4 or 6.
int PlaneCount(const PrintMode& mode);

}  // namespace sontra52::tools

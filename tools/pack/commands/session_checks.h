// The dynamic half of `pack check`: a full colour-matching and halftone
// sequence through the library for every print condition the profile index
// offers, then a few raster rows.
#pragma once

#include <string>
#include <vector>

#include "pack/pack.h"

namespace sontra52::tools {

struct SessionCheckResult {
    int sessions = 0;  // sequences driven to the end
    std::vector<std::string> faults;
};

SessionCheckResult CheckPackSessions(const Pack& pack);

}  // namespace sontra52::tools

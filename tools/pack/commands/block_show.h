// `pack show`: a block decoded for people.
#pragma once

#include <string>

#include "pack/pack.h"

namespace sontra52::tools {

// The decoded content; for a block that does not decode, its fault.
std::string DescribeBlock(const PackBlock& block);

}  // namespace sontra52::tools

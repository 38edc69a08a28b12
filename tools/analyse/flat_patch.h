// A flat input halftoned through the library, for measuring its texture.
#pragma once

#include <cstdint>
#include <string>

#include "analyse/texture_spectrum.h"
#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {

// The first plane (black for the gray modes) of a width x height page of
// input `value` (gray, or that value in all three channels), halftoned in a
// fresh session of the mode, as 0/1 dots.
bool HalftoneFlatPatch(const Pack& pack, const PrintModeChoice& mode, uint8_t value, int32_t width, int32_t height,
                       BinaryPattern* plane, std::string* error);

}  // namespace sontra52::tools

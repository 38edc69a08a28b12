// The saturation and tone-curve pass over a row of four-byte pixels (byte 0
// untouched, bytes 1..3 red, green, blue).
#pragma once

#include <cstdint>

#include "enhance/tone_curves.h"

namespace sontra52 {

constexpr uint32_t kEnhancePixelBytes = 4;

// Spreads each pixel's two larger channels away from its smallest one by the
// instance's saturation, then maps every channel through its curve. source
// and destination may be the same row. Returns 0.
int32_t Enhance(const EnhanceInstance* instance, uint32_t count, const uint8_t* source, uint8_t* destination);

}  // namespace sontra52

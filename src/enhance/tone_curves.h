// The enhancement instance: three tone curves and the saturation spread that
// the enhancement pass applies to pixels, built from the user's colour
// settings (or taken ready-made from the host's curve table).
#pragma once

#include <cstdint>

#include "mem/memory.h"
#include "sontra52.h"

namespace sontra52 {

constexpr int32_t kCurveLevels = 256;
constexpr int32_t kGammaNeutral = 150;  // gamma x 100 that leaves the curves alone

// Spread tables of the pass: which factor applies.
enum SpreadKind : int32_t {
    kSpreadFull = 0,     // red or green is the smallest channel
    kSpreadReduced = 1,  // blue is the smallest channel
};

struct EnhanceInstance {
    int32_t saturation;               // the settings' saturation (-50..50 when validated)
    int32_t curves[3][kCurveLevels];  // red, green, blue; every entry 0..255
    Block selfBlock;                  // the block holding this record
    int32_t spread[2][kCurveLevels];  // gap d -> (d x factor) / 100, limited to -255..255
};

// Builds an instance from settings and the gamma / curve table in its
// resource table. Returns 0, 257, 258, 513 (curveMode or an adjustment) or
// 514 (gamma); on failure *out is untouched and nothing stays allocated.
int32_t EnhanceNew(const ColorSettings* settings, EnhanceInstance** out);

// Releases the instance: 0, 259 (unlock failed; the block is kept) or 260.
// Null is allowed.
int32_t EnhanceDelete(EnhanceInstance* instance);

}  // namespace sontra52

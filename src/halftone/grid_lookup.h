// Tetrahedral evaluation of a cubic colour table and its resampling onto
// another grid.
#pragma once

#include <cstdint>

#include "engines/code_path.h"
#include "sontra52.h"

namespace sontra52 {

// Each level turned once into the lower node of its interval and its position
// there in 128ths, so that evaluating a node needs no division.
struct GridLookup {
    int32_t index[256];     // lower node, 0 .. points - 2
    int32_t fraction[256];  // 0..128
    int32_t points;
    int32_t channels;
    const uint8_t* table;
};

// source must be cubic with one valid axis (axis0, points0) for all inputs.
void BuildGridLookup(const CmLut& source, GridLookup* lookup);

// Writes the channels bytes of the table evaluated at levels (x, y, z).
void Interpolate(int32_t x, int32_t y, int32_t z, const GridLookup& lookup, uint8_t* out);

// Fills target.table, node by node in table order, with source evaluated at
// the target's breakpoints; separate applies SeparateLightInks to every node
// (six channels).
void Resample(const CmLut& source, const CmLut& target, bool separate);

// Resample on a given code path (the reference, or the vector form that every
// fast level shares); Resample takes the one this machine runs.
void ResampleOnPath(const CmLut& source, const CmLut& target, bool separate, CodePath path);

}  // namespace sontra52

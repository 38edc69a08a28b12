#include "halftone/grid_lookup.h"

#include "halftone/light_ink_separation.h"

namespace sontra52 {
namespace {

// Tetrahedron of each case, case = 4 (f1 > f0) + 2 (f2 > f0) + (f2 > f1):
// the axes in the order of falling fraction, ties taken by the lower case.
// Walking O, then one step along each listed axis in turn, visits the four
// corners; their weights are the differences of the sorted fractions.
// Cases 2 and 5 cannot occur.
constexpr int32_t kCaseAxes[8][3] = {
    {0, 1, 2},  // 0: f0 >= f1 >= f2
    {0, 2, 1},  // 1: f0 >= f2 > f1
    {0, 1, 2},  // 2: impossible
    {2, 0, 1},  // 3: f2 > f0 >= f1
    {1, 0, 2},  // 4: f1 > f0 >= f2
    {0, 1, 2},  // 5: impossible
    {1, 2, 0},  // 6: f1 >= f2 > f0
    {2, 1, 0},  // 7: f2 > f1 > f0
};

}  // namespace

void BuildGridLookup(const CmLut& source, GridLookup* lookup) {
    const uint8_t* a = source.axis0;
    int32_t k = 1;
    for (int32_t v = 0; v < 256; ++v) {
        while (a[k] <= v && v < 255) ++k;
        const int32_t d = a[k] - a[k - 1];
        lookup->index[v] = k - 1;
        lookup->fraction[v] = ((v - a[k - 1]) * 128 + d / 2) / d;
    }
    lookup->points = source.points0;
    lookup->channels = source.channels;
    lookup->table = source.table;
}

void Interpolate(int32_t x, int32_t y, int32_t z, const GridLookup& lookup, uint8_t* out) {
    const int32_t p = lookup.points;
    const int32_t c = lookup.channels;
    const int32_t f[3] = {lookup.fraction[x], lookup.fraction[y], lookup.fraction[z]};
    const int32_t stride[3] = {c * p * p, c * p, c};
    const uint8_t* origin = lookup.table + c * ((lookup.index[x] * p + lookup.index[y]) * p + lookup.index[z]);

    const int32_t* axes = kCaseAxes[4 * (f[1] > f[0]) + 2 * (f[2] > f[0]) + (f[2] > f[1])];
    const uint8_t* corner[4];
    int32_t weight[4];
    corner[0] = origin;
    weight[0] = 128 - f[axes[0]];
    for (int32_t n = 1; n < 4; ++n) {
        corner[n] = corner[n - 1] + stride[axes[n - 1]];
        weight[n] = f[axes[n - 1]] - (n < 3 ? f[axes[n]] : 0);
    }
    for (int32_t ch = 0; ch < c; ++ch) {
        const int32_t sum = weight[0] * corner[0][ch] + weight[1] * corner[1][ch] + weight[2] * corner[2][ch] +
                            weight[3] * corner[3][ch];
        out[ch] = static_cast<uint8_t>((sum + 64) >> 7);
    }
}

void Resample(const CmLut& source, const CmLut& target, bool separate) {
    GridLookup lookup;
    BuildGridLookup(source, &lookup);
    uint8_t* node = target.table;
    for (int32_t i = 0; i < target.points0; ++i) {
        for (int32_t j = 0; j < target.points1; ++j) {
            for (int32_t k = 0; k < target.points2; ++k) {
                Interpolate(target.axis0[i], target.axis1[j], target.axis2[k], lookup, node);
                if (separate) SeparateLightInks(node);
                node += lookup.channels;
            }
        }
    }
}

}  // namespace sontra52

#include "halftone/grid_lookup.h"

#include <cstring>

#include "engines/simd_support.h"
#include "halftone/grid_axis.h"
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

int32_t CaseOf(int32_t f0, int32_t f1, int32_t f2) { return 4 * (f1 > f0) + 2 * (f2 > f0) + (f2 > f1); }

// Byte offsets from the origin of the three corners after it, for every case
// of a table with these strides.
struct CellWalk {
    int32_t corner[8][3];
};

CellWalk MakeCellWalk(const int32_t stride[3]) {
    CellWalk walk{};
    for (int32_t c = 0; c < 8; ++c) {
        int32_t offset = 0;
        for (int32_t n = 0; n < 3; ++n) {
            offset += stride[kCaseAxes[c][n]];
            walk.corner[c][n] = offset;
        }
    }
    return walk;
}

// The weights of the four corners of case c: the differences of the
// fractions in falling order, adding up to 128.
struct Weights {
    int32_t w[4];
};

inline Weights WeightsOf(const int32_t f[3], int32_t c) {
    const int32_t* axes = kCaseAxes[c];
    const int32_t high = f[axes[0]], middle = f[axes[1]], low = f[axes[2]];
    return Weights{{128 - high, high - middle, middle - low, low}};
}

// One node of the tetrahedron that case c of fractions f picks, rounded once.
// A constant channel count lets the compiler unroll the channel loop.
inline void Blend(const uint8_t* origin, const int32_t corner[3], const int32_t f[3], int32_t c, int32_t channels,
                  uint8_t* out) {
    const Weights weights = WeightsOf(f, c);
    const int32_t w0 = weights.w[0], w1 = weights.w[1], w2 = weights.w[2], w3 = weights.w[3];
    const uint8_t* p1 = origin + corner[0];
    const uint8_t* p2 = origin + corner[1];
    const uint8_t* p3 = origin + corner[2];
    for (int32_t ch = 0; ch < channels; ++ch) {
        const int32_t sum = w0 * origin[ch] + w1 * p1[ch] + w2 * p2[ch] + w3 * p3[ch];
        out[ch] = static_cast<uint8_t>((sum + 64) >> 7);
    }
}

// A target axis in source terms: for each breakpoint, the byte offset of its
// lower source node along that axis and its fraction.
struct AxisNodes {
    int32_t offset[kMaxAxisPoints];
    int32_t fraction[kMaxAxisPoints];
};

AxisNodes MakeAxisNodes(const GridLookup& lookup, const uint8_t* axis, int32_t points, int32_t stride) {
    AxisNodes nodes{};
    for (int32_t t = 0; t < points; ++t) {
        nodes.offset[t] = lookup.index[axis[t]] * stride;
        nodes.fraction[t] = lookup.fraction[axis[t]];
    }
    return nodes;
}

// Walks every node of the target in table order, handing node(origin,
// corners, fractions, case, out) what it needs to write one; kChannels is 0
// for a count known only at run time. Inlined into each path's entry so the
// node writer inlines too.
template <int32_t kChannels, typename NodeWriter>
__attribute__((always_inline)) inline void WalkNodes(const GridLookup& lookup, const CmLut& target, NodeWriter& node) {
    const int32_t p = lookup.points;
    const int32_t channels = kChannels != 0 ? kChannels : lookup.channels;
    const int32_t stride[3] = {channels * p * p, channels * p, channels};
    const CellWalk walk = MakeCellWalk(stride);
    const AxisNodes x = MakeAxisNodes(lookup, target.axis0, target.points0, stride[0]);
    const AxisNodes y = MakeAxisNodes(lookup, target.axis1, target.points1, stride[1]);
    const AxisNodes z = MakeAxisNodes(lookup, target.axis2, target.points2, stride[2]);
    uint8_t* out = target.table;
    for (int32_t i = 0; i < target.points0; ++i) {
        for (int32_t j = 0; j < target.points1; ++j) {
            const uint8_t* row = lookup.table + x.offset[i] + y.offset[j];
            int32_t f[3] = {x.fraction[i], y.fraction[j], 0};
            for (int32_t k = 0; k < target.points2; ++k) {
                f[2] = z.fraction[k];
                const int32_t c = CaseOf(f[0], f[1], f[2]);
                node(row + z.offset[k], walk.corner[c], f, c, out);
                out += channels;
            }
        }
    }
}

template <int32_t kChannels>
void ResampleReference(const GridLookup& lookup, const CmLut& target, bool separate) {
    const int32_t channels = kChannels != 0 ? kChannels : lookup.channels;
    auto node = [&](const uint8_t* origin, const int32_t corner[3], const int32_t f[3], int32_t c, uint8_t* out) {
        Blend(origin, corner, f, c, channels, out);
        if (separate) SeparateLightInks(out);
    };
    WalkNodes<kChannels>(lookup, target, node);
}

#if SONTRA52_X86_FAST_PATHS

// Six channels as 16-bit lanes 0..5; lanes 6 and 7 carry whatever follows.
SONTRA52_TARGET_SSE41 inline __m128i LoadNode(const uint8_t* node) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(node)));
}

// The far corner may be the table's last node, so its eight bytes end at the
// node's end (it is never the first node).
SONTRA52_TARGET_SSE41 inline __m128i LoadFarNode(const uint8_t* node) {
    return _mm_cvtepu8_epi16(_mm_srli_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(node - 2)), 2));
}

// SeparateLightInks on lanes D0 L0 D1 L1 S K: both pairs at once, lanes 0 and
// 1 of d, l and k holding pair 0 and pair 1.
SONTRA52_TARGET_SSE41 inline __m128i SeparateLanes(__m128i v) {
    const __m128i d = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i l = _mm_shuffle_epi8(v, _mm_setr_epi8(2, 3, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i k =
        _mm_shuffle_epi8(v, _mm_setr_epi8(10, 11, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i dk = _mm_add_epi16(d, k);
    const __m128i a = _mm_sub_epi16(_mm_add_epi16(l, _mm_add_epi16(dk, dk)), _mm_set1_epi16(511));
    // (sum - 253) / 2 for sum > 254; at or below, the shift gives 0 or less.
    const __m128i b = _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(l, dk), _mm_set1_epi16(253)), 1);
    const __m128i trade = _mm_max_epi16(_mm_max_epi16(a, b), _mm_setzero_si128());
    const __m128i trade3 = _mm_add_epi16(trade, _mm_add_epi16(trade, trade));
    const __m128i allLight = _mm_cmpgt_epi16(trade3, l);
    const __m128i third = _mm_mulhi_epu16(l, _mm_set1_epi16(21846));  // l / 3 for l <= 255
    __m128i dark = _mm_add_epi16(d, _mm_blendv_epi8(trade, third, allLight));
    const __m128i light = _mm_andnot_si128(allLight, _mm_sub_epi16(l, trade3));
    dark = _mm_min_epi16(dark, _mm_sub_epi16(_mm_set1_epi16(255), k));
    const __m128i limit = _mm_set1_epi16(254);
    const __m128i pairs = _mm_unpacklo_epi16(_mm_min_epi16(dark, limit), _mm_min_epi16(light, limit));
    return _mm_blend_epi16(v, pairs, 0x0F);
}

// Six channels per node in one register: each corner's bytes times its
// weight in 16-bit lanes (at most 128 x 255 in all, so no lane overflows).
struct SixChannelNodeSse41 {
    bool separate;
    SONTRA52_TARGET_SSE41 void operator()(const uint8_t* origin, const int32_t corner[3], const int32_t f[3], int32_t c,
                                          uint8_t* out) const {
        const Weights weights = WeightsOf(f, c);
        __m128i w = _mm_cvtsi32_si128(weights.w[0] | weights.w[1] << 16);
        w = _mm_insert_epi32(w, weights.w[2] | weights.w[3] << 16, 1);
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(LoadNode(origin), _mm_shuffle_epi8(w, _mm_set1_epi16(0x0100))),
                                    _mm_set1_epi16(64));
        sum = _mm_add_epi16(sum,
                            _mm_mullo_epi16(LoadNode(origin + corner[0]), _mm_shuffle_epi8(w, _mm_set1_epi16(0x0302))));
        sum = _mm_add_epi16(sum,
                            _mm_mullo_epi16(LoadNode(origin + corner[1]), _mm_shuffle_epi8(w, _mm_set1_epi16(0x0504))));
        sum = _mm_add_epi16(
            sum, _mm_mullo_epi16(LoadFarNode(origin + corner[2]), _mm_shuffle_epi8(w, _mm_set1_epi16(0x0706))));
        __m128i v = _mm_srli_epi16(sum, 7);
        if (separate) v = SeparateLanes(v);
        const __m128i bytes = _mm_packus_epi16(v, v);
        const auto first = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
        const auto last = static_cast<uint16_t>(_mm_extract_epi16(bytes, 2));
        std::memcpy(out, &first, 4);
        std::memcpy(out + 4, &last, 2);
    }
};

SONTRA52_TARGET_SSE41 void ResampleSixChannelsSse41(const GridLookup& lookup, const CmLut& target, bool separate) {
    SixChannelNodeSse41 node{separate};
    WalkNodes<6>(lookup, target, node);
}

#endif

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
    const int32_t channels = lookup.channels;
    const int32_t f[3] = {lookup.fraction[x], lookup.fraction[y], lookup.fraction[z]};
    const int32_t stride[3] = {channels * p * p, channels * p, channels};
    const uint8_t* origin = lookup.table + channels * ((lookup.index[x] * p + lookup.index[y]) * p + lookup.index[z]);
    const int32_t c = CaseOf(f[0], f[1], f[2]);
    Blend(origin, MakeCellWalk(stride).corner[c], f, c, channels, out);
}

void ResampleOnPath(const CmLut& source, const CmLut& target, bool separate, CodePath path) {
    GridLookup lookup;
    BuildGridLookup(source, &lookup);
    // The colour engines read four or six channels; other counts stay correct.
    if (lookup.channels == 6) {
#if SONTRA52_X86_FAST_PATHS
        if (path != CodePath::kReference) return ResampleSixChannelsSse41(lookup, target, separate);
#endif
        ResampleReference<6>(lookup, target, separate);
    } else if (lookup.channels == 4) {
        ResampleReference<4>(lookup, target, separate);
    } else {
        ResampleReference<0>(lookup, target, separate);
    }
}

void Resample(const CmLut& source, const CmLut& target, bool separate) {
    ResampleOnPath(source, target, separate, ChooseCodePath());
}

}  // namespace sontra52

// DitherFourPlanes eight pixels at a time. The three components of eight
// pixels are cut at 128 in three byte compares, which give the eight corner
// nodes; the corners' dot counts (32 numbers, looked up once per run) are
// picked by lane permutes, so no pixel needs a table load; the stacked bands
// are compared for all eight pixels at once and each plane's eight results
// packed into one byte. With SSE4.1 the counts are picked by byte shuffles:
// eight pixels in 16-bit lanes when the run's values fit them, else two
// halves of four. Pixels before the first whole output byte, after the last
// one, and the odd last pixel with its own rules go one at a time.
#include "engines/fast_paths.h"
#include "engines/simd_support.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

namespace sontra52 {
namespace {

constexpr int32_t kPlanes = 4;
constexpr uint32_t kWhiteCorner = 7;

struct FourPlaneRun {
    const uint8_t* source;
    const int32_t* matrixRow;  // unwrapped (simd::UnwrappedRow)
    uint32_t mask;
    uint32_t start;
    int32_t top;                 // M, the highest matrix value
    bool shared;                 // inputStep 1: one triple serves two pixels
    int32_t counts[kPlanes][8];  // [ink][corner]: dot count of the corner's ink level
};

SONTRA52_TARGET_SSE41 inline const uint8_t* TripleAt(const FourPlaneRun& r, uint32_t p) {
    return r.source + 3 * (r.shared ? p / 2 : p);
}

SONTRA52_TARGET_SSE41 inline uint32_t CornerAt(const FourPlaneRun& r, uint32_t p) {
    const uint8_t* rgb = TripleAt(r, p);
    return (rgb[0] > 128 ? 4u : 0u) | (rgb[1] > 128 ? 2u : 0u) | (rgb[2] > 128 ? 1u : 0u);
}

// The planes with a dot at pixel p of the pair loop, as bits 0..3.
SONTRA52_TARGET_SSE41 inline uint32_t PairedDotsAt(const FourPlaneRun& r, uint32_t p) {
    const uint32_t node = CornerAt(r, p);
    if (node == kWhiteCorner) return 0;
    const int32_t t0 = r.counts[0][node], t1 = r.counts[1][node], t2 = r.counts[2][node], t3 = r.counts[3][node];
    const int32_t m = r.matrixRow[(r.start + p) & r.mask];
    const int32_t fromTop = r.top - m;
    const bool plane3 = m < t3;
    const bool plane0 = t0 + t3 <= r.top ? !plane3 && m < t0 + t3 : fromTop < t0;
    return (plane0 ? 1u : 0u) | (fromTop < t1 ? 2u : 0u) | (fromTop < t2 ? 4u : 0u) | (plane3 ? 8u : 0u);
}

// The odd last pixel: no white test, planes 1 and 2 stacked too.
SONTRA52_TARGET_SSE41 inline uint32_t LastDotsAt(const FourPlaneRun& r, uint32_t p) {
    const uint32_t node = CornerAt(r, p);
    const int32_t t0 = r.counts[0][node], t1 = r.counts[1][node], t2 = r.counts[2][node], t3 = r.counts[3][node];
    const int32_t m = r.matrixRow[(r.start + p) & r.mask];
    const int32_t fromTop = r.top - m;
    const bool plane3 = m < t3;
    const bool plane1 = fromTop < t1;
    const bool plane0 = !plane3 && m < t3 + t0;
    const bool plane2 = !plane1 && fromTop < t1 + t2;
    return (plane0 ? 1u : 0u) | (plane1 ? 2u : 0u) | (plane2 ? 4u : 0u) | (plane3 ? 8u : 0u);
}

// Pixels p .. p + n - 1 (n <= 8) as the top n bits of one byte per plane.
SONTRA52_TARGET_SSE41 inline void BitsAt(const FourPlaneRun& r, uint32_t p, uint32_t n, uint32_t paired,
                                         uint8_t bits[kPlanes]) {
    uint32_t acc[kPlanes] = {};
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t dots = p + k < paired ? PairedDotsAt(r, p + k) : LastDotsAt(r, p + k);
        for (int32_t plane = 0; plane < kPlanes; ++plane) acc[plane] |= ((dots >> plane) & 1u) << (7 - k);
    }
    for (int32_t plane = 0; plane < kPlanes; ++plane) bits[plane] = static_cast<uint8_t>(acc[plane]);
}

// The corners of pixels p .. p + 7 as the low eight bytes.
SONTRA52_TARGET_SSE41 inline __m128i CornerBytesAt(const FourPlaneRun& r, uint32_t p) {
    // Component c of pixel j lies at byte 3j + c of 24 bytes, or of 15 for
    // shared triples (pixel j reads triple (p + j) / 2 - p / 2).
    __m128i c0, c1, c2;
    if (r.shared) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(TripleAt(r, p)));
        const bool odd = (p & 1) != 0;
        c0 = _mm_shuffle_epi8(bytes, odd ? _mm_setr_epi8(0, 3, 3, 6, 6, 9, 9, 12, -1, -1, -1, -1, -1, -1, -1, -1)
                                         : _mm_setr_epi8(0, 0, 3, 3, 6, 6, 9, 9, -1, -1, -1, -1, -1, -1, -1, -1));
        c1 = _mm_shuffle_epi8(bytes, odd ? _mm_setr_epi8(1, 4, 4, 7, 7, 10, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1)
                                         : _mm_setr_epi8(1, 1, 4, 4, 7, 7, 10, 10, -1, -1, -1, -1, -1, -1, -1, -1));
        c2 = _mm_shuffle_epi8(bytes, odd ? _mm_setr_epi8(2, 5, 5, 8, 8, 11, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1)
                                         : _mm_setr_epi8(2, 2, 5, 5, 8, 8, 11, 11, -1, -1, -1, -1, -1, -1, -1, -1));
    } else {
        const uint8_t* triple = TripleAt(r, p);
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(triple));       // bytes 0..15
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(triple + 8));  // bytes 8..23
        c0 = _mm_or_si128(
            _mm_shuffle_epi8(low, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
            _mm_shuffle_epi8(high, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1)));
        c1 = _mm_or_si128(
            _mm_shuffle_epi8(low, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
            _mm_shuffle_epi8(high, _mm_setr_epi8(-1, -1, -1, -1, -1, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1)));
        c2 = _mm_or_si128(
            _mm_shuffle_epi8(low, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
            _mm_shuffle_epi8(high, _mm_setr_epi8(-1, -1, -1, -1, -1, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1)));
    }
    // Above 128 as a signed compare: v ^ 0x80 > 0 exactly when v > 128.
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i b0 = _mm_and_si128(_mm_cmpgt_epi8(_mm_xor_si128(c0, flip), zero), _mm_set1_epi8(4));
    const __m128i b1 = _mm_and_si128(_mm_cmpgt_epi8(_mm_xor_si128(c1, flip), zero), _mm_set1_epi8(2));
    const __m128i b2 = _mm_and_si128(_mm_cmpgt_epi8(_mm_xor_si128(c2, flip), zero), _mm_set1_epi8(1));
    return _mm_or_si128(_mm_or_si128(b0, b1), b2);
}

// The corners of pixels p .. p + 7, one per 32-bit lane.
SONTRA52_TARGET_AVX2 inline __m256i CornersAt(const FourPlaneRun& r, uint32_t p) {
    return _mm256_cvtepu8_epi32(CornerBytesAt(r, p));
}

SONTRA52_TARGET_AVX2 inline uint8_t PackBits(__m256i dots) {
    return simd::kBitReversal.of[_mm256_movemask_ps(_mm256_castsi256_ps(dots))];
}

// Pixels p .. p + 7 of the pair loop as one byte per plane.
SONTRA52_TARGET_AVX2 inline void BytesAt(const FourPlaneRun& r, uint32_t p, const __m256i counts[kPlanes],
                                         uint8_t bytes[kPlanes]) {
    const __m256i corner = CornersAt(r, p);
    const __m256i inked =
        _mm256_xor_si256(_mm256_cmpeq_epi32(corner, _mm256_set1_epi32(kWhiteCorner)), _mm256_set1_epi32(-1));
    const __m256i t0 = _mm256_permutevar8x32_epi32(counts[0], corner);
    const __m256i t1 = _mm256_permutevar8x32_epi32(counts[1], corner);
    const __m256i t2 = _mm256_permutevar8x32_epi32(counts[2], corner);
    const __m256i t3 = _mm256_permutevar8x32_epi32(counts[3], corner);
    const __m256i top = _mm256_set1_epi32(r.top);
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.matrixRow + ((r.start + p) & r.mask)));
    const __m256i fromTop = _mm256_sub_epi32(top, m);
    const __m256i plane3 = _mm256_cmpgt_epi32(t3, m);
    const __m256i band = _mm256_add_epi32(t0, t3);
    const __m256i stacked = _mm256_andnot_si256(plane3, _mm256_cmpgt_epi32(band, m));
    const __m256i overflow = _mm256_cmpgt_epi32(band, top);
    const __m256i plane0 = _mm256_blendv_epi8(stacked, _mm256_cmpgt_epi32(t0, fromTop), overflow);
    bytes[0] = PackBits(_mm256_and_si256(inked, plane0));
    bytes[1] = PackBits(_mm256_and_si256(inked, _mm256_cmpgt_epi32(t1, fromTop)));
    bytes[2] = PackBits(_mm256_and_si256(inked, _mm256_cmpgt_epi32(t2, fromTop)));
    bytes[3] = PackBits(_mm256_and_si256(inked, plane3));
}

// Whether the byte of pixels p .. p + 7 lies in the pair loop and its loads
// stay inside the run's input (the shared-triple load reads 16 bytes).
SONTRA52_TARGET_SSE41 inline bool ByteFits(const FourPlaneRun& r, uint32_t count, uint32_t p) {
    const uint32_t inputTriples = r.shared ? (count + 1) / 2 : count;
    return p + 8 <= (count & ~1u) && (!r.shared || 3 * (p / 2) + 16 <= 3 * inputTriples);
}

// With SSE4.1, the same rules on two halves of four pixels. A corner's
// counts are picked by byte shuffles: each ink's eight 32-bit counts are two
// registers, corners 0..3 and 4..7.
struct Sse41Counts {
    __m128i low[kPlanes], high[kPlanes];
};

// The dots of four pixels of the pair loop, given their corners, as four
// bits per plane (pixel j in bit j).
SONTRA52_TARGET_SSE41 inline void HalfAt(const FourPlaneRun& r, const Sse41Counts& counts, __m128i corner,
                                         const int32_t* matrix, int32_t bits[kPlanes]) {
    // Bytes 4 (corner & 3) .. + 3 of the register holding the corner's count.
    const __m128i index =
        _mm_add_epi8(_mm_shuffle_epi8(_mm_slli_epi32(_mm_and_si128(corner, _mm_set1_epi32(3)), 2),
                                      _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12)),
                     _mm_set1_epi32(0x03020100));
    const __m128i upper = _mm_cmpgt_epi32(corner, _mm_set1_epi32(3));
    __m128i t[kPlanes];
    for (int32_t ink = 0; ink < kPlanes; ++ink) {
        t[ink] =
            _mm_blendv_epi8(_mm_shuffle_epi8(counts.low[ink], index), _mm_shuffle_epi8(counts.high[ink], index), upper);
    }
    const __m128i inked = _mm_xor_si128(_mm_cmpeq_epi32(corner, _mm_set1_epi32(kWhiteCorner)), _mm_set1_epi32(-1));
    const __m128i top = _mm_set1_epi32(r.top);
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(matrix));
    const __m128i fromTop = _mm_sub_epi32(top, m);
    const __m128i plane3 = _mm_cmpgt_epi32(t[3], m);
    const __m128i band = _mm_add_epi32(t[0], t[3]);
    const __m128i stacked = _mm_andnot_si128(plane3, _mm_cmpgt_epi32(band, m));
    const __m128i overflow = _mm_cmpgt_epi32(band, top);
    const __m128i plane0 = _mm_blendv_epi8(stacked, _mm_cmpgt_epi32(t[0], fromTop), overflow);
    const __m128i planes[kPlanes] = {plane0, _mm_cmpgt_epi32(t[1], fromTop), _mm_cmpgt_epi32(t[2], fromTop), plane3};
    for (int32_t plane = 0; plane < kPlanes; ++plane) {
        bits[plane] = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(inked, planes[plane])));
    }
}

// The pixels of a run as WriteRun reads them; the odd last pixel has rules
// of its own, so whole bytes cover the pair loop only.
struct FourPlanePixels {
    const FourPlaneRun r;
    const __m256i* counts;
    uint32_t count;
    SONTRA52_TARGET_AVX2 void Bits(uint32_t p, uint32_t n, uint8_t bits[kPlanes]) const {
        BitsAt(r, p, n, count & ~1u, bits);
    }
    SONTRA52_TARGET_AVX2 void Bytes(uint32_t p, uint8_t bytes[kPlanes]) const { BytesAt(r, p, counts, bytes); }
    SONTRA52_TARGET_AVX2 bool BytesFit(uint32_t p) const { return ByteFits(r, count, p); }
};

struct Sse41FourPlanePixels {
    const FourPlaneRun r;
    const Sse41Counts counts;
    uint32_t count;
    SONTRA52_TARGET_SSE41 void Bits(uint32_t p, uint32_t n, uint8_t bits[kPlanes]) const {
        BitsAt(r, p, n, count & ~1u, bits);
    }
    SONTRA52_TARGET_SSE41 void Bytes(uint32_t p, uint8_t bytes[kPlanes]) const {
        const __m128i corners = CornerBytesAt(r, p);
        const int32_t* matrix = r.matrixRow + ((r.start + p) & r.mask);
        int32_t first[kPlanes], second[kPlanes];
        HalfAt(r, counts, _mm_cvtepu8_epi32(corners), matrix, first);
        HalfAt(r, counts, _mm_cvtepu8_epi32(_mm_srli_si128(corners, 4)), matrix + 4, second);
        for (int32_t plane = 0; plane < kPlanes; ++plane) {
            bytes[plane] = simd::kBitReversal.of[first[plane] | second[plane] << 4];
        }
    }
    SONTRA52_TARGET_SSE41 bool BytesFit(uint32_t p) const { return ByteFits(r, count, p); }
};

// With SSE4.1 and a run whose highest matrix value M and matrix row fit 15
// bits and whose corner counts are at most 32,768 (a full count of the
// largest matrix the halftone set-up reads): eight pixels in the 16-bit lanes
// of one register, each ink's eight corner counts in one register, picked by
// one byte shuffle. Counts are held less one, so 32,768 fits, and x < t is
// asked as !(x > t - 1); band sums are never formed: t0 + t3 > m is asked as
// m - t3 < t0. Every term then stays within 16 signed bits.
constexpr int32_t kWordLimit = 0x7FFF;
constexpr int32_t kWordCountLimit = 0x8000;

struct Sse41WordPixels {
    const FourPlaneRun r;
    const uint16_t* matrixWords;     // unwrapped (simd::UnwrappedWordRow)
    __m128i countsLessOne[kPlanes];  // [ink]: corner k's count - 1 in lane k
    uint32_t count;
    SONTRA52_TARGET_SSE41 void Bits(uint32_t p, uint32_t n, uint8_t bits[kPlanes]) const {
        BitsAt(r, p, n, count & ~1u, bits);
    }
    // Each plane's compare is computed as its negation where that needs no
    // extra step (x > t - 1 is "not x < t"); the bits are turned at the end.
    SONTRA52_TARGET_SSE41 void Bytes(uint32_t p, uint8_t bytes[kPlanes]) const {
        const __m128i corner = CornerBytesAt(r, p);
        const __m128i twice = _mm_add_epi8(corner, corner);
        const __m128i index =
            _mm_add_epi8(_mm_shuffle_epi8(twice, _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7)),
                         _mm_set1_epi16(0x0100));
        __m128i t[kPlanes];  // counts less one
        for (int32_t ink = 0; ink < kPlanes; ++ink) t[ink] = _mm_shuffle_epi8(countsLessOne[ink], index);
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(matrixWords + ((r.start + p) & r.mask)));
        const __m128i top = _mm_set1_epi16(static_cast<int16_t>(r.top));
        // t3 itself may be 32,768; m - t3 and M - t3 do not wrap in the end.
        const __m128i t3 = _mm_sub_epi16(t[3], _mm_set1_epi16(-1));
        const __m128i fromTop = _mm_sub_epi16(top, m);
        const __m128i noPlane3 = _mm_cmpgt_epi16(m, t[3]);
        const __m128i stacked = _mm_andnot_si128(_mm_cmpgt_epi16(_mm_sub_epi16(m, t3), t[0]), noPlane3);
        const __m128i bandFits = _mm_cmpgt_epi16(_mm_sub_epi16(top, t3), t[0]);  // t0 + t3 <= M
        const __m128i noPlane0 =
            _mm_blendv_epi8(_mm_cmpgt_epi16(fromTop, t[0]), _mm_xor_si128(stacked, _mm_set1_epi16(-1)), bandFits);
        const __m128i noDot[kPlanes] = {noPlane0, _mm_cmpgt_epi16(fromTop, t[1]), _mm_cmpgt_epi16(fromTop, t[2]),
                                        noPlane3};
        const __m128i white = _mm_cmpeq_epi8(corner, _mm_set1_epi8(kWhiteCorner));
        for (int32_t plane = 0; plane < kPlanes; ++plane) {
            const __m128i none = _mm_or_si128(white, _mm_packs_epi16(noDot[plane], noDot[plane]));
            bytes[plane] = simd::kBitReversal.of[~_mm_movemask_epi8(none) & 0xFF];
        }
    }
    SONTRA52_TARGET_SSE41 bool BytesFit(uint32_t p) const { return ByteFits(r, count, p); }
};

// The run record of every level, on the row's unwrapped matrix values, with
// the dot count of each corner's ink levels looked up once.
SONTRA52_TARGET_SSE41 inline FourPlaneRun MakeFourPlaneRun(const EngineTables& tables, const EngineRun& run,
                                                           simd::UnwrappedRow& row) {
    simd::UnwrapMatrixRow(tables, run.row, 0, row);
    FourPlaneRun r{run.source,
                   row.value,
                   static_cast<uint32_t>(tables.matrixWidth) - 1,
                   run.start,
                   tables.matrixCells - 1,
                   tables.inputStep == 1,
                   {}};
    for (uint32_t node = 0; node < 8; ++node) {
        for (int32_t ink = 0; ink < kPlanes; ++ink) r.counts[ink][node] = tables.dotCount[tables.table[4 * node + ink]];
    }
    return r;
}

}  // namespace

SONTRA52_TARGET_SSE41 void DitherFourPlanesSse41(const EngineTables& tables, const EngineRun& run) {
    simd::UnwrappedRow row;
    const FourPlaneRun r = MakeFourPlaneRun(tables, run, row);
    bool wordsFit = r.top <= kWordLimit;
    alignas(16) uint16_t cornerWords[kPlanes][8];
    for (int32_t ink = 0; ink < kPlanes; ++ink) {
        for (int32_t node = 0; node < 8; ++node) {
            const int32_t c = r.counts[ink][node];
            wordsFit = wordsFit && c >= 0 && c <= kWordCountLimit;
            cornerWords[ink][node] = static_cast<uint16_t>(c - 1);
        }
    }
    simd::UnwrappedWordRow words;
    const auto width = static_cast<uint32_t>(tables.matrixWidth);
    const auto height = static_cast<uint32_t>(tables.matrixHeight);
    if (wordsFit && simd::UnwrapWords(tables.matrix + (run.row % height) * width, width, words, kWordLimit)) {
        Sse41WordPixels pixels{r, words.value, {}, run.count};
        for (int32_t ink = 0; ink < kPlanes; ++ink) {
            pixels.countsLessOne[ink] = _mm_load_si128(reinterpret_cast<const __m128i*>(cornerWords[ink]));
        }
        simd::WriteRunSse41<kPlanes>(run, pixels);
        return;
    }
    Sse41Counts counts;
    for (int32_t ink = 0; ink < kPlanes; ++ink) {
        counts.low[ink] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.counts[ink]));
        counts.high[ink] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.counts[ink] + 4));
    }

    Sse41FourPlanePixels pixels{r, counts, run.count};
    simd::WriteRunSse41<kPlanes>(run, pixels);
}

SONTRA52_TARGET_AVX2 void DitherFourPlanesAvx2(const EngineTables& tables, const EngineRun& run) {
    simd::UnwrappedRow row;
    const FourPlaneRun r = MakeFourPlaneRun(tables, run, row);
    __m256i counts[kPlanes];
    for (int32_t ink = 0; ink < kPlanes; ++ink) {
        counts[ink] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.counts[ink]));
    }

    FourPlanePixels pixels{r, counts, run.count};
    simd::WriteRun<kPlanes>(run, pixels);
}

}  // namespace sontra52

#endif

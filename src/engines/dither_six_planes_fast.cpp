// DitherSixPlanes in blocks of eight pixels, in three passes that break the
// reference's chain of dependent loads:
//  1. for all eight pixels at once: white test, the three matrix phases, the
//     dithered node on each axis from its node step (byte offset and weight
//     in one number, so the table address needs no multiply), and the
//     nearness of each node to the one before;
//  2. pixel by pixel, as the smoothing needs: the averaging of all six
//     levels in one vector register, selected without a branch;
//  3. for all eight pixels at once: the stacked bands by compares, each
//     plane's eight results packed into one byte.
// Pixels before the first whole output byte, after the last one, and the odd
// last pixel with its own rules go one at a time through the same state.
#include "engines/dither_six_planes_pixel.h"
#include "engines/fast_paths.h"
#include "engines/simd_support.h"
#include "engines/six_plane_simd.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

namespace sontra52 {
namespace {

// The dot counts of the six inks of eight pixels from their levels (lanes 0..5
// of levels[j]), by register lookups: two registers hold four pixels' levels
// each, and one permute per ink collects its eight counts.
__attribute__((noinline)) SONTRA52_TARGET_AVX512 void WordCounts(const uint16_t* countWords, const __m128i levels[8],
                                                                 __m256i counts[kPlanes]) {
    __m512i byPixel[2];
    for (int32_t half = 0; half < 2; ++half) {
        __m512i z = _mm512_castsi128_si512(levels[4 * half]);
        z = _mm512_inserti32x4(z, levels[4 * half + 1], 1);
        z = _mm512_inserti32x4(z, levels[4 * half + 2], 2);
        z = _mm512_inserti32x4(z, levels[4 * half + 3], 3);
        byPixel[half] = simd::LookupWords(countWords, z);
    }
    for (int32_t k = 0; k < kPlanes; ++k) {
        const __m512i pick = _mm512_add_epi16(_mm512_set_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 56, 48, 40, 32, 24, 16, 8, 0),
                                              _mm512_set1_epi16(static_cast<int16_t>(k)));
        const __m512i ink = _mm512_permutex2var_epi16(byPixel[0], pick, byPixel[1]);
        counts[k] = _mm256_cvtepu16_epi32(_mm512_castsi512_si128(ink));
    }
}

// Pixels p .. p + 7 of the pair loop as one byte per plane. Table lookups are
// plain loads through small arrays: on some CPUs a gather costs more than
// its eight loads.
SONTRA52_TARGET_AVX2 inline void BytesAt(const SixPlaneRun& r, Smoothing& s, uint32_t p, uint8_t bytes[kPlanes]) {
    // Pass 1: white, matrix phases, node offsets and nearness for all eight pixels.
    __m256i c[3];
    ComponentsAt(TripleAt(r, p), r.shared, (p & 1) != 0, c);
    const __m256i white =
        _mm256_cmpeq_epi32(_mm256_add_epi32(_mm256_add_epi32(c[0], c[1]), c[2]), _mm256_set1_epi32(kWhiteSum));
    const auto whiteBits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(white)));
    const uint32_t column = r.start + p;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.rowA + (column & r.mask)));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.rowB + ((column + r.shiftB) & r.mask)));
    const __m256i cc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.rowA + ((column + r.shiftC) & r.mask)));
    const __m256i threshold = _mm256_and_si256(a, _mm256_set1_epi32(254));
    alignas(32) int32_t offset[3][8];
    alignas(32) int32_t node[8];
    const uint32_t nearBits = NodeOffsets(r.nodeStep, c, threshold, whiteBits, s.offset, offset, node);
    alignas(32) int32_t matrixA[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(matrixA), a);

    // Pass 2: smoothing, pixel by pixel, all six levels in one register.
    __m128i previous = _mm_load_si128(reinterpret_cast<const __m128i*>(s.levels));
    alignas(16) uint16_t level[8][8];
    __m128i levelOf[8];
    const __m128i one = _mm_set1_epi16(1);
    for (int32_t j = 0; j < 8; ++j) {
        if ((whiteBits >> j) & 1u) {
            levelOf[j] = _mm_setzero_si128();
            _mm_store_si128(reinterpret_cast<__m128i*>(level[j]), levelOf[j]);
            continue;
        }
        const __m128i levels = NodeLevels(r.table + node[j]);
        const __m128i roundUp = _mm_andnot_si128(_mm_set1_epi16(static_cast<int16_t>(matrixA[j])), one);
        const __m128i smoothed = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(levels, previous), roundUp), 1);
        const __m128i useSmoothed = _mm_set1_epi16(static_cast<int16_t>(-static_cast<int32_t>((nearBits >> j) & 1u)));
        previous = _mm_blendv_epi8(levels, smoothed, useSmoothed);
        levelOf[j] = previous;
        _mm_store_si128(reinterpret_cast<__m128i*>(level[j]), previous);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(s.levels), previous);

    // Pass 3: dot counts, then the stacked bands by compares.
    __m256i t[kPlanes];
    if (r.countWords != nullptr) {
        WordCounts(r.countWords, levelOf, t);
    } else {
        for (int32_t k = 0; k < kPlanes; ++k) {
            const int32_t* n = r.dotCount;
            t[k] = _mm256_setr_epi32(n[level[0][k]], n[level[1][k]], n[level[2][k]], n[level[3][k]], n[level[4][k]],
                                     n[level[5][k]], n[level[6][k]], n[level[7][k]]);
        }
    }

    const __m256i top = _mm256_set1_epi32(r.top);
    const __m256i fromTopA = _mm256_sub_epi32(top, a), fromTopB = _mm256_sub_epi32(top, b);
    const __m256i black = t[5], dark1 = t[0], light1 = t[1], dark2 = t[2], light2 = t[3], single = t[4];
    const __m256i blackDot = _mm256_cmpgt_epi32(black, a);
    const __m256i band1 = _mm256_add_epi32(black, dark1);
    const __m256i dark1Dot = _mm256_blendv_epi8(_mm256_andnot_si256(blackDot, _mm256_cmpgt_epi32(band1, a)),
                                                _mm256_cmpgt_epi32(dark1, fromTopA), _mm256_cmpgt_epi32(band1, top));
    const __m256i band2 = _mm256_add_epi32(band1, light1);
    const __m256i light1Dot =
        _mm256_blendv_epi8(_mm256_andnot_si256(_mm256_or_si256(blackDot, dark1Dot), _mm256_cmpgt_epi32(band2, a)),
                           _mm256_cmpgt_epi32(light1, fromTopA), _mm256_cmpgt_epi32(band2, top));
    const __m256i dark2Dot = _mm256_cmpgt_epi32(dark2, b);
    const __m256i band3 = _mm256_add_epi32(dark2, light2);
    const __m256i light2Dot = _mm256_blendv_epi8(_mm256_andnot_si256(dark2Dot, _mm256_cmpgt_epi32(band3, b)),
                                                 _mm256_cmpgt_epi32(light2, fromTopB), _mm256_cmpgt_epi32(band3, top));
    const __m256i singleDot = _mm256_cmpgt_epi32(single, cc);
    const __m256i dots[kPlanes] = {dark1Dot, light1Dot, dark2Dot, light2Dot, singleDot, blackDot};
    for (int32_t k = 0; k < kPlanes; ++k) bytes[kPlaneOfInk[k]] = PackBits(_mm256_andnot_si256(white, dots[k]));
}

// The pixels of a run as WriteRun reads them, in order through one
// smoothing state; the odd last pixel has rules of its own, so whole bytes
// cover the pair loop only.
struct SixPlanePixels {
    const SixPlaneRun r;
    Smoothing& s;
    uint32_t count;
    SONTRA52_TARGET_AVX2 void Bits(uint32_t p, uint32_t n, uint8_t bits[kPlanes]) const {
        BitsAt(r, s, p, n, count & ~1u, bits);
    }
    SONTRA52_TARGET_AVX2 void Bytes(uint32_t p, uint8_t bytes[kPlanes]) const { BytesAt(r, s, p, bytes); }
    SONTRA52_TARGET_AVX2 bool BytesFit(uint32_t p) const { return BlockFits(r, count, p); }
};

}  // namespace

SONTRA52_TARGET_AVX2 void DitherSixPlanesAvx2(const EngineTables& tables, const EngineRun& run) {
    simd::UnwrappedRow unwrappedA, unwrappedB;
    simd::UnwrapMatrixRow(tables, run.row, 0, unwrappedA);
    simd::UnwrapMatrixRow(tables, run.row, static_cast<uint32_t>(tables.matrixHeight) / 2, unwrappedB);
    const SixPlaneRun r = MakeSixPlaneRun(
        tables, run, unwrappedA, unwrappedB,
        tables.path >= CodePath::kAvx512 && tables.dotCountsFitWords != 0 ? tables.dotCountWords : nullptr);
    Smoothing s = RunStartSmoothing();

    SixPlanePixels pixels{r, s, run.count};
    simd::WriteRun<kPlanes>(run, pixels);
}

}  // namespace sontra52

#endif

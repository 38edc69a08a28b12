// DitherOnePlane eight pixels at a time: the eight source levels are widened
// to 32 bits, their dot counts gathered in one instruction (with SSE4.1,
// loaded one by one), compared with eight matrix values at once, and the
// eight results packed into one output byte by a mask move. Pixels before the
// first whole output byte and after the last one go through the same rules
// one at a time. With AVX-512, 32 pixels per step.
#include "engines/fast_paths.h"
#include "engines/simd_support.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

namespace sontra52 {
namespace {

struct OnePlaneRun {
    const uint8_t* source;
    const int32_t* dotCount;
    const int32_t* matrixRow;  // unwrapped (simd::UnwrappedRow)
    uint32_t mask;
    uint32_t start;
    int32_t inputStep;
    bool twoLevel;
};

// The dot of pixel p of the run by the reference's rules, reading the source
// where the reference's stepping finds pixel p's byte.
SONTRA52_TARGET_SSE41 inline bool DotAt(const OnePlaneRun& r, uint32_t p) {
    uint8_t v;
    if (r.inputStep == 1) {
        v = r.source[p / 2];
    } else if (r.inputStep == -1) {
        const uint8_t a = r.source[2 * p], b = r.source[2 * p + 1];
        v = a < b ? a : b;
    } else {
        v = r.source[p];
    }
    const int32_t c = r.twoLevel ? r.dotCount[v > 128 ? 255 : 0] : r.dotCount[v];
    return c != 0 && r.matrixRow[(r.start + p) & r.mask] < c;
}

// Pixels p .. p + n - 1 (n <= 8) as the top n bits of a byte.
SONTRA52_TARGET_SSE41 inline uint8_t BitsAt(const OnePlaneRun& r, uint32_t p, uint32_t n) {
    uint32_t bits = 0;
    for (uint32_t k = 0; k < n; ++k) bits |= static_cast<uint32_t>(DotAt(r, p + k)) << (7 - k);
    return static_cast<uint8_t>(bits);
}

// The eight levels of pixels p .. p + 7 as the low eight bytes. With
// inputStep 1 the pairs count from the run's first pixel, so an odd p starts
// mid-pair.
SONTRA52_TARGET_SSE41 inline __m128i LevelBytesAt(const OnePlaneRun& r, uint32_t p) {
    if (r.inputStep == 1) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.source + p / 2));
        const __m128i pairs = (p & 1) == 0 ? _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0)
                                           : _mm_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0);
        return _mm_shuffle_epi8(bytes, pairs);
    }
    if (r.inputStep == -1) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.source + 2 * p));
        const __m128i smaller = _mm_and_si128(_mm_min_epu8(bytes, _mm_srli_epi16(bytes, 8)), _mm_set1_epi16(0xFF));
        return _mm_packus_epi16(smaller, smaller);
    }
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.source + p));
}

// The eight levels widened to 32 bits.
SONTRA52_TARGET_AVX2 inline __m256i LevelsAt(const OnePlaneRun& r, uint32_t p) {
    return _mm256_cvtepu8_epi32(LevelBytesAt(r, p));
}

// Whether the vector rules' loads for pixels p .. p + span - 1 stay inside
// the run's input; with inputStep 1 the load of span bytes reaches further
// than the pixels need.
SONTRA52_TARGET_SSE41 inline bool SpanFits(const OnePlaneRun& r, uint32_t count, uint32_t p, uint32_t span) {
    return p + span <= count && (r.inputStep != 1 || p / 2 + span <= (count + 1) / 2);
}

// Pixels p .. p + 7 as one output byte.
SONTRA52_TARGET_AVX2 inline uint8_t ByteAt(const OnePlaneRun& r, uint32_t p) {
    const __m256i levels = LevelsAt(r, p);
    __m256i counts;
    if (r.twoLevel) {
        const __m256i above = _mm256_cmpgt_epi32(levels, _mm256_set1_epi32(128));
        counts = _mm256_blendv_epi8(_mm256_set1_epi32(r.dotCount[0]), _mm256_set1_epi32(r.dotCount[255]), above);
    } else {
        counts = _mm256_i32gather_epi32(r.dotCount, levels, 4);
    }
    const __m256i matrix = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.matrixRow + ((r.start + p) & r.mask)));
    const __m256i none = _mm256_cmpeq_epi32(counts, _mm256_setzero_si256());
    const __m256i dots = _mm256_andnot_si256(none, _mm256_cmpgt_epi32(counts, matrix));
    return simd::kBitReversal.of[_mm256_movemask_ps(_mm256_castsi256_ps(dots))];
}

// The pixels of a run as WriteRun reads them.
struct OnePlanePixels {
    const OnePlaneRun r;
    uint32_t count;
    SONTRA52_TARGET_AVX2 void Bits(uint32_t p, uint32_t n, uint8_t bits[1]) const { bits[0] = BitsAt(r, p, n); }
    SONTRA52_TARGET_AVX2 void Bytes(uint32_t p, uint8_t bytes[1]) const { bytes[0] = ByteAt(r, p); }
    SONTRA52_TARGET_AVX2 bool BytesFit(uint32_t p) const { return SpanFits(r, count, p, 8); }
};

// With SSE4.1 there is no gather: the eight counts are loaded one by one
// into two registers of four, compared there, and packed into one byte.
struct Sse41Pixels {
    const OnePlaneRun r;
    uint32_t count;
    SONTRA52_TARGET_SSE41 void Bits(uint32_t p, uint32_t n, uint8_t bits[1]) const { bits[0] = BitsAt(r, p, n); }
    SONTRA52_TARGET_SSE41 bool BytesFit(uint32_t p) const { return SpanFits(r, count, p, 8); }
    SONTRA52_TARGET_SSE41 void Bytes(uint32_t p, uint8_t bytes[1]) const {
        const __m128i levels = LevelBytesAt(r, p);
        __m128i low, high;  // counts of pixels p .. p + 3 and p + 4 .. p + 7
        if (r.twoLevel) {
            const __m128i above =
                _mm_cmpgt_epi8(_mm_xor_si128(levels, _mm_set1_epi8(static_cast<char>(0x80))), _mm_setzero_si128());
            const __m128i atMostHalf = _mm_set1_epi32(r.dotCount[0]), aboveHalf = _mm_set1_epi32(r.dotCount[255]);
            low = _mm_blendv_epi8(atMostHalf, aboveHalf, _mm_cvtepi8_epi32(above));
            high = _mm_blendv_epi8(atMostHalf, aboveHalf, _mm_cvtepi8_epi32(_mm_srli_si128(above, 4)));
        } else {
            const auto first = static_cast<uint32_t>(_mm_cvtsi128_si32(levels));
            const auto second = static_cast<uint32_t>(_mm_extract_epi32(levels, 1));
            const int32_t* c = r.dotCount;
            low = _mm_setr_epi32(c[first & 0xFF], c[first >> 8 & 0xFF], c[first >> 16 & 0xFF], c[first >> 24]);
            high = _mm_setr_epi32(c[second & 0xFF], c[second >> 8 & 0xFF], c[second >> 16 & 0xFF], c[second >> 24]);
        }
        const int32_t* m = r.matrixRow + ((r.start + p) & r.mask);
        const __m128i zero = _mm_setzero_si128();
        const __m128i dotsLow = _mm_andnot_si128(
            _mm_cmpeq_epi32(low, zero), _mm_cmpgt_epi32(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m))));
        const __m128i dotsHigh =
            _mm_andnot_si128(_mm_cmpeq_epi32(high, zero),
                             _mm_cmpgt_epi32(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 4))));
        const __m128i dots = _mm_packs_epi32(dotsLow, dotsHigh);
        bytes[0] = simd::kBitReversal.of[_mm_movemask_epi8(_mm_packs_epi16(dots, dots)) & 0xFF];
    }
};

// With AVX-512 and counts and matrix values that fit 16 bits: 32 pixels per
// step, their counts looked up in registers (simd::LookupWords, in place of
// a gather, which is slow on some CPUs), and one unsigned word compare gives
// 32 dots.
struct WordPixels {
    const OnePlaneRun r;
    const uint16_t* matrixWords;  // unwrapped (simd::UnwrappedWordRow)
    const uint16_t* countWords;
    uint32_t count;
    SONTRA52_TARGET_AVX512 void Bits(uint32_t p, uint32_t n, uint8_t bits[1]) const { bits[0] = BitsAt(r, p, n); }
    SONTRA52_TARGET_AVX512 bool BytesFit(uint32_t p) const { return SpanFits(r, count, p, 32); }
    // The 32 levels of pixels p .. p + 31 as 16-bit lanes.
    SONTRA52_TARGET_AVX512 __m512i Levels(uint32_t p) const {
        if (r.inputStep == 1) {
            const __m512i bytes =
                _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.source + p / 2)));
            alignas(64) static constexpr uint16_t kEven[32] = {0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,
                                                               5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                                               11, 11, 12, 12, 13, 13, 14, 14, 15, 15};
            alignas(64) static constexpr uint16_t kOdd[32] = {0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,
                                                              6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11,
                                                              11, 12, 12, 13, 13, 14, 14, 15, 15, 16};
            return _mm512_permutexvar_epi16(_mm512_load_si512((p & 1) == 0 ? kEven : kOdd), bytes);
        }
        if (r.inputStep == -1) {
            const __m512i bytes = _mm512_loadu_si512(r.source + 2 * p);
            const __m512i smaller = _mm512_min_epu8(bytes, _mm512_srli_epi16(bytes, 8));
            return _mm512_and_si512(smaller, _mm512_set1_epi16(0xFF));
        }
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.source + p)));
    }
    SONTRA52_TARGET_AVX512 void Bytes(uint32_t p, uint8_t bytes[4]) const {
        const __m512i levels = Levels(p);
        __m512i counts;
        if (r.twoLevel) {
            const __mmask32 above = _mm512_cmpgt_epu16_mask(levels, _mm512_set1_epi16(128));
            counts = _mm512_mask_blend_epi16(above, _mm512_set1_epi16(static_cast<int16_t>(countWords[0])),
                                             _mm512_set1_epi16(static_cast<int16_t>(countWords[255])));
        } else {
            counts = simd::LookupWords(countWords, levels);
        }
        const __m512i matrix = _mm512_loadu_si512(matrixWords + ((r.start + p) & r.mask));
        const __mmask32 dots = _mm512_cmplt_epu16_mask(matrix, counts) & _mm512_test_epi16_mask(counts, counts);
        for (int32_t b = 0; b < 4; ++b) bytes[b] = simd::kBitReversal.of[(dots >> (8 * b)) & 0xFFu];
    }
};

// The run record of every level, on the row's unwrapped matrix values.
SONTRA52_TARGET_SSE41 inline OnePlaneRun MakeOnePlaneRun(const EngineTables& tables, const EngineRun& run,
                                                         simd::UnwrappedRow& row) {
    simd::UnwrapMatrixRow(tables, run.row, 0, row);
    return OnePlaneRun{run.source, tables.dotCount,  row.value,           static_cast<uint32_t>(tables.matrixWidth) - 1,
                       run.start,  tables.inputStep, tables.twoLevel != 0};
}

}  // namespace

SONTRA52_TARGET_AVX512 void DitherOnePlaneAvx512(const EngineTables& tables, const EngineRun& run) {
    simd::UnwrappedWordRow words;
    const auto width = static_cast<uint32_t>(tables.matrixWidth);
    const auto height = static_cast<uint32_t>(tables.matrixHeight);
    if (tables.dotCountsFitWords == 0 || !simd::UnwrapWords(tables.matrix + (run.row % height) * width, width, words)) {
        DitherOnePlaneAvx2(tables, run);
        return;
    }
    simd::UnwrappedRow row;
    const OnePlaneRun r = MakeOnePlaneRun(tables, run, row);
    WordPixels pixels{r, words.value, tables.dotCountWords, run.count};
    simd::WriteRun<1, WordPixels, 4>(run, pixels);
}

SONTRA52_TARGET_AVX2 void DitherOnePlaneAvx2(const EngineTables& tables, const EngineRun& run) {
    simd::UnwrappedRow row;
    const OnePlaneRun r = MakeOnePlaneRun(tables, run, row);

    OnePlanePixels pixels{r, run.count};
    simd::WriteRun<1>(run, pixels);
}

SONTRA52_TARGET_SSE41 void DitherOnePlaneSse41(const EngineTables& tables, const EngineRun& run) {
    simd::UnwrappedRow row;
    const OnePlaneRun r = MakeOnePlaneRun(tables, run, row);

    Sse41Pixels pixels{r, run.count};
    simd::WriteRunSse41<1>(run, pixels);
}

}  // namespace sontra52

#endif

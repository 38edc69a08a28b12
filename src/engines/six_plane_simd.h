// Vector pieces shared by the six-plane fast paths (dither and diffusion):
// reading eight pixels' components, table lookups built in registers, node
// nearness and bit packing. Functions live in an anonymous namespace and
// carry the AVX2 target (SSE4.1 for the few the SSE4.1 dither shares), so
// each fast-path file has its own copy and none is ever emitted for a CPU
// without that level.
#pragma once

#include "engines/simd_support.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

#include <cstring>

namespace sontra52 {
namespace {

constexpr int32_t kWhiteSum = 3 * 255;

// The three components of eight pixels, component k's eight bytes in the
// low half of bytes[k]. triple is the first pixel's; with shared triples
// (inputStep 1) pixel j reads triple (p + j) / 2 - p / 2 of 16 bytes, odd
// telling whether p is odd; else bytes 0..15 and 8..23. Only SSE4.1, so the
// SSE4.1 path widens the same bytes.
SONTRA52_TARGET_SSE41 inline void ComponentBytes(const uint8_t* triple, bool shared, bool odd, __m128i bytes[3]) {
    if (shared) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(triple));
        const __m128i pick = odd ? _mm_setr_epi8(0, 3, 3, 6, 6, 9, 9, 12, -1, -1, -1, -1, -1, -1, -1, -1)
                                 : _mm_setr_epi8(0, 0, 3, 3, 6, 6, 9, 9, -1, -1, -1, -1, -1, -1, -1, -1);
        // The high bytes, never widened, may pick anything.
        for (int32_t k = 0; k < 3; ++k)
            bytes[k] = _mm_shuffle_epi8(source, _mm_add_epi8(pick, _mm_set1_epi8(static_cast<char>(k))));
        return;
    }
    // Component k of pixel j at byte 3j + k of 24: bytes 0..15 and 8..23.
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(triple));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(triple + 8));
    bytes[0] = _mm_or_si128(
        _mm_shuffle_epi8(low, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
        _mm_shuffle_epi8(high, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1)));
    bytes[1] = _mm_or_si128(
        _mm_shuffle_epi8(low, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
        _mm_shuffle_epi8(high, _mm_setr_epi8(-1, -1, -1, -1, -1, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1)));
    bytes[2] = _mm_or_si128(
        _mm_shuffle_epi8(low, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
        _mm_shuffle_epi8(high, _mm_setr_epi8(-1, -1, -1, -1, -1, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1)));
}

// The three components of eight pixels, one per 32-bit lane.
SONTRA52_TARGET_AVX2 inline void ComponentsAt(const uint8_t* triple, bool shared, bool odd, __m256i c[3]) {
    __m128i bytes[3];
    ComponentBytes(triple, shared, odd, bytes);
    for (int32_t k = 0; k < 3; ++k) c[k] = _mm256_cvtepu8_epi32(bytes[k]);
}

SONTRA52_TARGET_AVX2 inline uint8_t PackBits(__m256i dots) {
    return simd::kBitReversal.of[_mm256_movemask_ps(_mm256_castsi256_ps(dots))];
}

// Six levels, widened to 16-bit lanes; read as four and two bytes, so the
// last node of the table is not read past. Only SSE4.1, for every path.
SONTRA52_TARGET_SSE41 inline __m128i NodeLevels(const uint8_t* node) {
    uint32_t first;
    uint16_t last;
    std::memcpy(&first, node, 4);
    std::memcpy(&last, node + 4, 2);
    return _mm_cvtepu8_epi16(_mm_insert_epi16(_mm_cvtsi32_si128(static_cast<int32_t>(first)), last, 2));
}

// Eight table entries as one vector, built in registers: eight stores read
// back as one vector would stall on store forwarding.
template <typename Entry>
SONTRA52_TARGET_AVX2 inline __m256i Lookup8(const Entry* table, const int32_t index[8]) {
    return _mm256_setr_epi32(static_cast<int32_t>(table[index[0]]), static_cast<int32_t>(table[index[1]]),
                             static_cast<int32_t>(table[index[2]]), static_cast<int32_t>(table[index[3]]),
                             static_cast<int32_t>(table[index[4]]), static_cast<int32_t>(table[index[5]]),
                             static_cast<int32_t>(table[index[6]]), static_cast<int32_t>(table[index[7]]));
}

// Whether each of eight node offsets on one axis lies within one node of the
// offset before it, as lane masks.
SONTRA52_TARGET_AVX2 inline __m256i NearOnAxis(__m256i offset, __m256i previous, int32_t stride) {
    const __m256i distance = _mm256_add_epi32(_mm256_sub_epi32(offset, previous), _mm256_set1_epi32(stride));
    const __m256i limit = _mm256_set1_epi32(2 * stride);
    return _mm256_cmpeq_epi32(_mm256_min_epu32(distance, limit), distance);
}

// The node offsets of eight pixels on each axis (the upper node where the
// lower node's weight is at most the pixel's threshold) and their sums, and
// as bits which pixels lie within one node on every axis of the non-white
// pixel before them. previous holds that pixel's offsets and is moved on.
SONTRA52_TARGET_AVX2 inline uint32_t NodeOffsets(const uint32_t (*nodeStep)[256], const __m256i c[3], __m256i threshold,
                                                 uint32_t whiteBits, int32_t previous[3], int32_t offset[3][8],
                                                 int32_t node[8]) {
    alignas(32) int32_t component[3][8];
    __m256i sum = _mm256_setzero_si256();
    __m256i near = _mm256_set1_epi32(-1);
    for (int32_t axis = 0; axis < 3; ++axis) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(component[axis]), c[axis]);
        const __m256i steps = Lookup8(nodeStep[axis], component[axis]);
        const __m256i weight = _mm256_and_si256(steps, _mm256_set1_epi32(255));
        const auto stride = static_cast<int32_t>(kAxisStride[axis]);
        const __m256i up = _mm256_andnot_si256(_mm256_cmpgt_epi32(weight, threshold), _mm256_set1_epi32(stride));
        const __m256i at = _mm256_add_epi32(_mm256_srli_epi32(steps, 8), up);
        _mm256_store_si256(reinterpret_cast<__m256i*>(offset[axis]), at);
        sum = _mm256_add_epi32(sum, at);
        // Without white pixels the previous pixel of each is the one before it.
        const __m256i before =
            _mm256_blend_epi32(_mm256_permutevar8x32_epi32(at, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)),
                               _mm256_set1_epi32(previous[axis]), 1);
        near = _mm256_and_si256(near, NearOnAxis(at, before, stride));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(node), sum);
    auto nearBits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(near)));
    if (whiteBits != 0) {
        // White pixels keep the previous pixel as it was: nearness one by one.
        nearBits = 0;
        for (int32_t j = 0; j < 8; ++j) {
            if ((whiteBits >> j) & 1u) continue;
            bool isNear = true;
            for (int32_t axis = 0; axis < 3; ++axis) {
                const auto stride = static_cast<int32_t>(kAxisStride[axis]);
                isNear = isNear & (static_cast<uint32_t>(offset[axis][j] - previous[axis] + stride) <=
                                   static_cast<uint32_t>(2 * stride));
                previous[axis] = offset[axis][j];
            }
            nearBits |= static_cast<uint32_t>(isNear) << j;
        }
    } else {
        for (int32_t axis = 0; axis < 3; ++axis) previous[axis] = offset[axis][7];
    }
    return nearBits;
}

}  // namespace
}  // namespace sontra52

#endif

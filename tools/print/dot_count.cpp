/*
 * Counts set bits in a packed row with one shared loop, CountWords, which is given the bit-count
 * operation as a parameter. CountDots calls through a function pointer that Chosen picks on first
 * use, from what the CPU supports, and keeps for the rest of the run.
 */
#include "print/dot_count.h"

#include <bit>
#include <cstring>

namespace sontra52::tools {
namespace {

// The bits of the last byte that lie inside the row.
uint8_t TailMask(int32_t width) { return static_cast<uint8_t>(0xFF00u >> (width % 8)); }

// For width 77, whole is 9: one eight-byte word, one single byte, then the top 5 bits of row[9]
// through the mask 0xF8.
template <typename WordCount>
uint64_t CountWords(const uint8_t* row, int32_t width, WordCount count) {
    const int32_t whole = width / 8;
    uint64_t dots = 0;
    int32_t i = 0;
    for (; i + 8 <= whole; i += 8) {
        uint64_t word;
        // memcpy allows a row at any alignment, and byte order does not change the count.
        std::memcpy(&word, row + i, sizeof word);
        dots += count(word);
    }
    for (; i < whole; ++i) dots += count(row[i]);
    // When width is a multiple of 8, row[whole] lies past the row and must not be read.
    if (width % 8 != 0) dots += count(static_cast<uint8_t>(row[whole] & TailMask(width)));
    return dots;
}

uint64_t CountGeneric(const uint8_t* row, int32_t width) {
    return CountWords(row, width, [](uint64_t w) { return static_cast<uint64_t>(std::popcount(w)); });
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("popcnt"))) uint64_t CountPopcnt(const uint8_t* row, int32_t width) {
    return CountWords(row, width, [](uint64_t w) { return static_cast<uint64_t>(__builtin_popcountll(w)); });
}
bool HasPopcnt() { return __builtin_cpu_supports("popcnt") != 0; }
#else
uint64_t CountPopcnt(const uint8_t* row, int32_t width) { return CountGeneric(row, width); }
bool HasPopcnt() { return false; }
#endif

using CountFunction = uint64_t (*)(const uint8_t*, int32_t);

CountFunction Chosen() {
    // A local static is initialised once even when several threads arrive together.
    static const CountFunction chosen = HasPopcnt() ? CountPopcnt : CountGeneric;
    return chosen;
}

}  // namespace

uint64_t CountDots(const uint8_t* row, int32_t width) { return Chosen()(row, width); }

bool DotCountUsesPopcnt() { return Chosen() == CountPopcnt && HasPopcnt(); }

}  // namespace sontra52::tools

/*
 * Packs one raster row into count-prefixed runs and unpacks it again. The encoder picks a repeat
 * or a literal run at each position and steps past it until the row is used up. The decoder holds
 * every count against the bytes left in the data and the room left in the row before it copies, so
 * damaged input ends as Short or Long.
 */
#include "cups/packbits.h"

#include <algorithm>
#include <cstring>

namespace sontra52::tools {
namespace {

constexpr size_t kMaxRun = 128;

size_t RunLength(const uint8_t* row, size_t at, size_t size) {
    size_t n = 1;
    while (at + n < size && n < kMaxRun && row[at + n] == row[at]) ++n;
    return n;
}

}  // namespace

void PackBitsEncode(const uint8_t* row, size_t size, std::vector<uint8_t>* out) {
    size_t at = 0;
    while (at < size) {
        const size_t run = RunLength(row, at, size);
        if (run >= 2) {
            // A run of 2 gives 255, which reads back as -1; a run of 128 gives 129, or -127.
            out->push_back(static_cast<uint8_t>(257 - run));  // -(run - 1) as a byte
            out->push_back(row[at]);
            at += run;
            continue;
        }
        // A literal run ends before the next run of three, which packs better
        // as a repeat; pairs stay inside the literal run.
        size_t end = at + 1;
        while (end < size && end - at < kMaxRun && RunLength(row, end, size) < 3) ++end;
        // For A B B C C C the literal takes A B B with count 2, and the next pass writes C as a
        // repeat with count byte 254.
        out->push_back(static_cast<uint8_t>(end - at - 1));
        out->insert(out->end(), row + at, row + end);
        at = end;
    }
}

PackBitsResult PackBitsDecode(const uint8_t* data, size_t size, uint8_t* row, size_t rowSize) {
    size_t in = 0;
    size_t filled = 0;
    while (in < size) {
        const int32_t count = static_cast<int8_t>(data[in++]);
        // Tested before the full-row check, so a skipped byte may also follow the last run.
        if (count == -128) continue;
        if (filled == rowSize) return PackBitsResult::Long;
        if (count >= 0) {
            const size_t n = static_cast<size_t>(count) + 1;
            if (in + n > size) return PackBitsResult::Short;
            if (filled + n > rowSize) return PackBitsResult::Long;
            std::memcpy(row + filled, data + in, n);
            in += n;
            filled += n;
        } else {
            const size_t n = static_cast<size_t>(1 - count);
            if (in == size) return PackBitsResult::Short;
            if (filled + n > rowSize) return PackBitsResult::Long;
            std::memset(row + filled, data[in++], n);
            filled += n;
        }
    }
    return filled == rowSize ? PackBitsResult::Ok : PackBitsResult::Short;
}

}  // namespace sontra52::tools

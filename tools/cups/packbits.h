// PackBits run-length coding of one raster row: a count byte n, then n + 1
// literal bytes (n 0..127) or one byte repeated 1 - n times (n -1..-127);
// n = -128 is skipped by readers and never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sontra52::tools {

// Longest encoding of a row of size bytes: one count byte per 128 literals.
inline size_t PackBitsBound(size_t size) { return size + (size + 127) / 128; }

// Appends the encoding of row[0 .. size) to *out. Runs of three or more equal
// bytes become repeat runs, two equal bytes are a repeat run only where no
// literal run is open.
void PackBitsEncode(const uint8_t* row, size_t size, std::vector<uint8_t>* out);

enum class PackBitsResult { Ok, Short, Long };

// Decodes data[0 .. size) into exactly rowSize bytes at row. Short: the data
// ends before the row is full; Long: the data holds more than the row.
PackBitsResult PackBitsDecode(const uint8_t* data, size_t size, uint8_t* row, size_t rowSize);

}  // namespace sontra52::tools

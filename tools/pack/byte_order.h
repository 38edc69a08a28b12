// Reading and writing fixed-width integers in a stated byte order, so no
// block layout depends on the host's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sontra52::tools {

inline uint16_t LoadU16Le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to uint32_t before its shift, because p[3] promoted to int and shifted by
// 24 could reach the sign bit.
inline uint32_t LoadU32Le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// The narrowing cast restores the sign: bytes FF 9C join to 65436 and come back as -100.
inline int16_t LoadS16Be(const uint8_t* p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }

// Keeps the low 16 bits only, so 0x12345 is written as 45 23.
inline void AppendU16Le(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}
inline void AppendU32Le(std::vector<uint8_t>* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(value >> shift));
}
inline void StoreU32Le(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
// Shifting the unsigned form keeps negative values well defined, so -100 is stored as FF 9C, which
// LoadS16Be reads back.
inline void StoreS16Be(uint8_t* p, int32_t value) {
    p[0] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
    p[1] = static_cast<uint8_t>(value);
}

}  // namespace sontra52::tools

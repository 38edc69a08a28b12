// Packs one bit per pixel into each output plane, most significant bit first.
// Every engine writes its planes through this, so all share one convention:
// the top bitOffset bits of each plane's first byte are kept, whole bytes are
// written, and the bits after the last pixel are written as 0.
#pragma once

#include <cstdint>

namespace sontra52 {

template <int Planes>
class PlanePacker {
public:
    PlanePacker(void* destination, int32_t planeStride, int32_t bitOffset)
        : mask_(static_cast<uint8_t>(0x80u >> bitOffset)) {
        const auto keep = static_cast<uint8_t>(0xFFu << (8 - bitOffset));
        for (int k = 0; k < Planes; ++k) {
            byte_[k] = static_cast<uint8_t*>(destination) + static_cast<intptr_t>(k) * planeStride;
            acc_[k] = bitOffset == 0 ? 0 : static_cast<uint8_t>(*byte_[k] & keep);
        }
    }

    // Sets plane k's bit of the current pixel when dot is true.
    void Put(int k, bool dot) { acc_[k] = static_cast<uint8_t>(acc_[k] | (dot ? mask_ : 0)); }

    // Moves to the next pixel, storing full bytes.
    void Advance() {
        mask_ = static_cast<uint8_t>(mask_ >> 1);
        if (mask_ == 0) {
            for (int k = 0; k < Planes; ++k) {
                *byte_[k]++ = acc_[k];
                acc_[k] = 0;
            }
            mask_ = 0x80;
        }
    }

    // At the first pixel of a byte; then PutBytes may store eight pixels at once.
    bool AtByteStart() const { return mask_ == 0x80; }

    // Stores one whole byte per plane (eight pixels, the first in the most
    // significant bit) and moves on; only at a byte start.
    void PutBytes(const uint8_t bytes[Planes]) {
        for (int k = 0; k < Planes; ++k) *byte_[k]++ = bytes[k];
    }

    // Stores the partly filled last byte, if any.
    void Finish() {
        if (mask_ == 0x80) return;
        for (int k = 0; k < Planes; ++k) *byte_[k] = acc_[k];
    }

private:
    uint8_t* byte_[Planes];
    uint8_t acc_[Planes];
    uint8_t mask_;
};

}  // namespace sontra52

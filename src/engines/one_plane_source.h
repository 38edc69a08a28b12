// Gray input of a one-plane run. With inputStep 1 one byte serves two pixels
// (pairs counted from the run's first pixel); with -1 each pixel has two bytes
// and the smaller is used; otherwise each pixel has one byte.
#pragma once

#include <cstdint>

namespace sontra52 {

class OnePlaneSource {
public:
    OnePlaneSource(const void* source, int32_t inputStep)
        : next_(static_cast<const uint8_t*>(source)), step_(inputStep) {}

    // The byte of the next pixel of the run; call once per pixel, in order.
    uint8_t Next() {
        if (step_ == 1) {
            pairSecond_ = !pairSecond_;
            if (pairSecond_) last_ = *next_++;
            return last_;
        }
        if (step_ == -1) {
            const uint8_t a = next_[0], b = next_[1];
            next_ += 2;
            return a < b ? a : b;
        }
        return *next_++;
    }

private:
    const uint8_t* next_;
    int32_t step_;
    bool pairSecond_ = false;  // toggles to true on the first pixel of each pair
    uint8_t last_ = 0;
};

}  // namespace sontra52

// Colour input of a multi-plane run: three components per pixel. With
// inputStep 1 one triple serves two pixels (pairs counted from the run's first
// pixel); with any other inputStep, -1 included, each pixel has its own triple.
//
// The colour engines describe their input as pairs whose second pixel reuses
// the first pixel's triple unless its own differs; since equal triples give
// equal results, that is the same as each pixel taking its own triple.
#pragma once

#include <cstdint>

namespace sontra52 {

class ColourSource {
public:
    ColourSource(const void* source, int32_t inputStep)
        : next_(static_cast<const uint8_t*>(source)), shared_(inputStep == 1) {}

    // The triple of the next pixel of the run; call once per pixel, in order.
    const uint8_t* Next() {
        if (shared_) {
            pairSecond_ = !pairSecond_;
            if (!pairSecond_) return next_ - 3;  // the pair's triple, read by the first pixel
        }
        const uint8_t* triple = next_;
        next_ += 3;
        return triple;
    }

private:
    const uint8_t* next_;
    bool shared_;
    bool pairSecond_ = false;  // toggles to true on the first pixel of each pair
};

}  // namespace sontra52

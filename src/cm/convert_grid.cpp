/*
 * Maps pixels of three input bytes to the table's output channels by tetrahedral interpolation.
 * Each input is placed between two neighbouring positions of its axis, the three fractions are
 * compared to choose one of the cell's six tetrahedra, and its four corners are blended per
 * channel. Pixels are independent of each other, and the instance is only read.
 */
#include "cm/convert_grid.h"

namespace sontra52 {
namespace {

// Index of the upper grid position of the cell holding value: the smallest
// index from 1 on whose position is at least value.
uint32_t UpperIndex(const uint8_t* axis, int32_t points, uint32_t value) {
    // Starting at 1 keeps i - 1 a valid lower position, even for value 0. With positions 0, 128,
    // 255, value 128 gives 1 and 129 gives 2.
    uint32_t i = 1;
    while (static_cast<int32_t>(i) < points - 1 && axis[i] < value) ++i;
    return i;
}

}  // namespace

int32_t ConvertGrid(const CmInstance* instance, uint32_t count, const uint8_t* source, uint8_t* destination) {
    const CmLut* lut = instance->lut;
    const uint32_t channels = static_cast<uint32_t>(lut->channels);
    const uint32_t points1 = static_cast<uint32_t>(lut->points1);
    const uint32_t points2 = static_cast<uint32_t>(lut->points2);
    const uint8_t* table = lut->table;
    const uint32_t stride = static_cast<uint32_t>(instance->pixelStride);

    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* pixel = source + k * stride;
        const uint32_t in0 = pixel[instance->channelOffset[0]];
        const uint32_t in1 = pixel[instance->channelOffset[1]];
        const uint32_t in2 = pixel[instance->channelOffset[2]];

        const uint32_t i0 = UpperIndex(lut->axis0, lut->points0, in0);
        const uint32_t i1 = UpperIndex(lut->axis1, lut->points1, in1);
        const uint32_t i2 = UpperIndex(lut->axis2, lut->points2, in2);

        // Fractions in units of the cell width of axis 0.
        const uint32_t w = lut->axis0[i0] - lut->axis0[i0 - 1];
        const uint32_t d0 = in0 - lut->axis0[i0 - 1];
        // Scaled to axis 0's cell width so the three offsets compare, rounding down: 16 into a
        // cell 64 wide, with w = 32, gives 8. Equal neighbouring positions would divide by zero.
        const uint32_t d1 = (in1 - lut->axis1[i1 - 1]) * w / (lut->axis1[i1] - lut->axis1[i1 - 1]);
        const uint32_t d2 = (in2 - lut->axis2[i2 - 1]) * w / (lut->axis2[i2] - lut->axis2[i2 - 1]);

        // Byte steps from the lower corner P000 along each axis.
        const uint32_t s0 = points1 * points2 * channels;
        const uint32_t s1 = points2 * channels;
        const uint32_t s2 = channels;
        const uint8_t* p000 = table + (((i0 - 1) * points1 + (i1 - 1)) * points2 + (i2 - 1)) * channels;

        uint32_t q2, q3, w1, w2, w3, w4;  // Q1 is P000 and Q4 is P111 in every case
        // The path from P000 steps along the largest fraction first. With w = 32 and fractions 20,
        // 10, 5 the weights are 12, 10, 5, 5. On a tie, the corner that depends on the order gets
        // weight 0.
        if (d1 > d0) {
            if (d2 > d0) {
                if (d2 > d1) {
                    q2 = s2, q3 = s1 + s2, w1 = w - d2, w2 = d2 - d1, w3 = d1 - d0, w4 = d0;
                } else {
                    q2 = s1, q3 = s1 + s2, w1 = w - d1, w2 = d1 - d2, w3 = d2 - d0, w4 = d0;
                }
            } else {
                q2 = s1, q3 = s0 + s1, w1 = w - d1, w2 = d1 - d0, w3 = d0 - d2, w4 = d2;
            }
        } else if (d2 > d0) {
            q2 = s2, q3 = s0 + s2, w1 = w - d2, w2 = d2 - d0, w3 = d0 - d1, w4 = d1;
        } else if (d2 > d1) {
            q2 = s0, q3 = s0 + s2, w1 = w - d0, w2 = d0 - d2, w3 = d2 - d1, w4 = d1;
        } else {
            q2 = s0, q3 = s0 + s1, w1 = w - d0, w2 = d0 - d1, w3 = d1 - d2, w4 = d2;
        }
        const uint32_t q4 = s0 + s1 + s2;

        uint8_t* out = destination + k * channels;
        for (uint32_t c = 0; c < channels; ++c) {
            // The weights add up to w, so sum / w cannot exceed 255.
            const uint32_t sum = p000[c] * w1 + p000[q2 + c] * w2 + p000[q3 + c] * w3 + p000[q4 + c] * w4;
            out[c] = static_cast<uint8_t>(sum / w);
        }
    }
    return 0;
}

}  // namespace sontra52

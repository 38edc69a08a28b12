// A colour table set by hand on a stack instance, for the conversion and the
// finishing steps that only read the CmLut.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "cm/cm_instance.h"

namespace sontra52::testing {

struct GridFixture {
    CmInstance instance{};
    CmLut lut{};
    std::vector<uint8_t> table;

    // The same axis on all three inputs; nodes of `channels` zero bytes.
    GridFixture(const std::vector<uint8_t>& axis, int channels) {
        instance.lut = &lut;
        instance.pixelStride = 4;
        instance.channelOffset[0] = 1;
        instance.channelOffset[1] = 2;
        instance.channelOffset[2] = 3;
        const auto n = static_cast<int32_t>(axis.size());
        lut.points0 = lut.points1 = lut.points2 = n;
        lut.channels = channels;
        std::memcpy(lut.axis0, axis.data(), axis.size());
        std::memcpy(lut.axis1, axis.data(), axis.size());
        std::memcpy(lut.axis2, axis.data(), axis.size());
        table.assign(static_cast<size_t>(n * n * n * channels), 0);
        lut.table = table.data();
    }

    uint8_t* Node(int i0, int i1, int i2) {
        return table.data() + static_cast<size_t>(((i0 * lut.points1 + i1) * lut.points2 + i2) * lut.channels);
    }
};

}  // namespace sontra52::testing

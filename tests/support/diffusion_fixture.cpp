/*
 * Sets up gray and colour error-diffusion runs and reads back the bits they wrote. The
 * constructors fill an EngineFixture's tables with plain values, a test changes them from there or
 * loads the production-like set, and RunDiffusion passes the instance and a DiffusionPlanes to an
 * engine. The engine reaches the tables through addresses stored by Bind(), so code here that
 * resizes a vector binds again, while writes in place do not need it.
 */
#include "diffusion_fixture.h"

#include <algorithm>
#include <cstddef>

namespace sontra52::testing {

DiffusionPlanes::DiffusionPlanes(int32_t planes, int32_t bytesPerPlane, uint8_t fill)
    : stride(bytesPerPlane), bytes(static_cast<std::size_t>(planes) * static_cast<std::size_t>(bytesPerPlane), fill) {}

bool DiffusionPlanes::Bit(int32_t plane, int64_t position) const {
    // Position 10 lies in byte 1 of its plane and is read with a shift of 5.
    const uint8_t byte = bytes[static_cast<std::size_t>(plane * stride + position / 8)];
    return ((byte >> (7 - position % 8)) & 1) != 0;
}

std::vector<uint8_t> DiffusionPlanes::Plane(int32_t plane) const {
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(plane) * stride;
    return {first, first + stride};
}

namespace {

void SetLevels(EngineFixture& f, int32_t l0, int32_t l1, int32_t l2, int32_t l3) {
    f.instance.kernelLevels[0] = l0;
    f.instance.kernelLevels[1] = l1;
    f.instance.kernelLevels[2] = l2;
    f.instance.kernelLevels[3] = l3;
}

void ReplaceMatrix(EngineFixture& f, int32_t width, int32_t height, const std::vector<int32_t>& values) {
    f.instance.matrixWidth = width;
    f.instance.matrixHeight = height;
    f.instance.matrixCells = width * height;
    f.matrix = values;
    // Missing values become 0 and surplus ones are cut off, so the vector agrees with matrixCells.
    // The storage may move here, hence the Bind() that follows.
    f.matrix.resize(static_cast<std::size_t>(width * height));
    f.Bind();
}

}  // namespace

GrayDiffusion::GrayDiffusion(int32_t xResolution, int32_t yResolution, int32_t lineWidth, int32_t inputStep)
    : EngineFixture(EngineMode(1, 0, xResolution, yResolution, lineWidth, inputStep), 1, 1) {
    for (int32_t i = 0; i < 256; ++i) levels[i] = static_cast<int16_t>(i);
    std::fill(threshold.begin(), threshold.end(), 128);
    std::fill(dotValue.begin(), dotValue.end(), int16_t{255});
}

void GrayDiffusion::SetKernelLevels(int32_t l0, int32_t l1, int32_t l2, int32_t l3) {
    SetLevels(*this, l0, l1, l2, l3);
}

void GrayDiffusion::SetMatrix(int32_t width, int32_t height, const std::vector<int32_t>& values) {
    ReplaceMatrix(*this, width, height, values);
}

ColourDiffusion::ColourDiffusion(int32_t xResolution, int32_t yResolution, int32_t lineWidth, int32_t inputStep)
    : EngineFixture(EngineMode(1, 4, xResolution, yResolution, lineWidth, inputStep), 64, 1) {
    table.assign(static_cast<std::size_t>(kPoints * kPoints * kPoints * 6), 0);
    instance.lut.points0 = instance.lut.points1 = instance.lut.points2 = kPoints;
    instance.lut.channels = 6;
    for (int32_t b = 0; b < 256; ++b) gridStep[b] = GridStep{static_cast<uint8_t>(b / 8), 255};
    std::fill(matrix.begin(), matrix.end(), 0);
    // The base constructor bound an empty table, so the slot and lut.table must now be pointed at
    // the nodes assigned above.
    Bind();
}

void ColourDiffusion::SetNode(int32_t i0, int32_t i1, int32_t i2, const std::vector<uint8_t>& amounts) {
    // i2 runs fastest: node (1, 0, 2) starts at byte (1024 + 2) * 6 = 6156. More than six amounts
    // would spill into the next node.
    std::copy(amounts.begin(), amounts.end(), table.begin() + ((i0 * kPoints + i1) * kPoints + i2) * 6);
}

void ColourDiffusion::FillNodes(const std::vector<uint8_t>& amounts) {
    for (std::size_t n = 0; n < table.size(); n += 6) std::copy(amounts.begin(), amounts.end(), table.begin() + n);
}

void ColourDiffusion::SetKernelLevels(int32_t l0, int32_t l1, int32_t l2, int32_t l3) {
    SetLevels(*this, l0, l1, l2, l3);
}

void ColourDiffusion::SetMatrix(int32_t width, int32_t height, const std::vector<int32_t>& values) {
    ReplaceMatrix(*this, width, height, values);
}

void SetProductionTables(EngineFixture& f) {
    constexpr int32_t kSize = 64, kBits = 6;
    std::vector<int32_t> matrix(kSize * kSize);
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            int32_t v = 0;
            for (int32_t bit = 0; bit < kBits; ++bit) {
                const int32_t xb = (x >> bit) & 1, yb = (y >> bit) & 1;
                // The lowest bits of x and y decide the two highest bits of the value. Cells
                // (0,0), (1,0), (0,1) and (1,1) hold 0, 2048, 3072 and 1024, so neighbours lie far
                // apart, and each of 0 .. 4095 appears once.
                v |= (((xb ^ yb) << 1) | yb) << (2 * (kBits - 1 - bit));
            }
            matrix[y * kSize + x] = v;
        }
    }
    ReplaceMatrix(f, kSize, kSize, matrix);
    const int32_t cells = kSize * kSize;

    constexpr int32_t b = 250, c = 100;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t d = (((255 - i) * (255 - i) * (b - c) + 1) / 255 + 255 * c) / 100;
        f.dotValue[i] = static_cast<int16_t>(d);
        // d falls from 637 to 255 and is never zero. The quotient is scaled by 200, and the added
        // 80 rounds up from a fraction of 0.6: level 128 has d = 349 and gives 300531 / 200 =
        // 1502, level 255 gives all 4096 cells.
        f.dotCount[i] = ((200 * cells * i) / d + 80) / 200;
    }
    std::vector<int32_t>& t = f.threshold;
    std::fill(t.begin(), t.end(), 0);
    for (int32_t k = 0; k <= 253; ++k) t[1 + k] = (130 + 2 * k) / 3;
    // Both ends of the ramp are replaced by a steeper line and its mirror image: t[1] = 22 and
    // t[254] = 233.
    for (int32_t k = 0; k <= 8; ++k) {
        t[1 + k] = (29 * (k + 1)) / 10 + 20;
        t[254 - k] = 255 - t[1 + k];
    }
    // Rescales in place, so it needs the finished ramp and dot values. The last term passes zero
    // at k = 127 and is negative above it: t[1] goes from 22 to 51, t[254] from 233 to 214.
    for (int32_t k = 0; k <= 253; ++k)
        t[1 + k] = (((f.dotValue[1 + k] - 255) / 3 + 255) * t[1 + k]) / 255 + (2540 - 20 * k) / 128;
    t[0] = t[255] = 128;

    const PrintMode& mode = f.instance.printMode;
    if (mode.xResolution == 1440 && mode.yResolution == 720) {
        SetLevels(f, 17, 9, 4, 2);
    } else if (mode.xResolution == mode.yResolution) {
        SetLevels(f, 32, 9, 4, 2);
    } else {
        SetLevels(f, 56, 22, 11, 4);
    }

    if (mode.inkSet == 0) {
        for (int32_t i = 0; i < 256; ++i) f.levels[i] = static_cast<int16_t>(255 - i);  // 255 is white
        f.Bind();
        return;
    }
    constexpr int32_t kPoints = ColourDiffusion::kPoints;
    int32_t axis[kPoints];
    for (int32_t k = 0; k < kPoints; ++k) axis[k] = (k * 255 + 15) / 31;
    for (int32_t v = 0, k = 0; v < 256; ++v) {
        // v = 0 matches axis[0], so k is at least 1 before axis[k - 1] is read, and v = 255
        // matches the last point, so axis[32] is never read. Between points, v = 3 gives node 0
        // with weight 5 * 255 / 8 = 159.
        if (v == axis[k]) {
            f.gridStep[v] = GridStep{static_cast<uint8_t>(k), 255};
            ++k;
        } else {
            f.gridStep[v] = GridStep{static_cast<uint8_t>(k - 1),
                                     static_cast<uint8_t>(((axis[k] - v) * 255) / (axis[k] - axis[k - 1]))};
        }
    }
    f.table.assign(static_cast<std::size_t>(kPoints * kPoints * kPoints * 6), 0);
    auto split = [](int32_t amount, int32_t black, uint8_t& dark, uint8_t& light) {
        // Up to 96 the light ink carries the amount alone, tripled and capped at 254; the dark ink
        // takes what lies above. Amount 60 gives dark 0 and light 180, amount 100 gives dark 4 and
        // light 254.
        const int32_t d = std::min(std::max(amount - 96, 0), 255 - black);
        dark = static_cast<uint8_t>(d);
        light = static_cast<uint8_t>(std::min(254, 3 * (amount - d)));
    };
    for (int32_t i0 = 0; i0 < kPoints; ++i0) {
        for (int32_t i1 = 0; i1 < kPoints; ++i1) {
            for (int32_t i2 = 0; i2 < kPoints; ++i2) {
                const int32_t inks[3] = {255 - axis[i0], 255 - axis[i1], 255 - axis[i2]};
                // The part common to all three inks goes to black, which leaves at least one of
                // them at 0.
                const int32_t black = std::min({inks[0], inks[1], inks[2]});
                uint8_t* node = &f.table[static_cast<std::size_t>(((i0 * kPoints + i1) * kPoints + i2) * 6)];
                split(inks[0] - black, black, node[0], node[1]);
                split(inks[1] - black, black, node[2], node[3]);
                node[4] = static_cast<uint8_t>(inks[2] - black);
                node[5] = static_cast<uint8_t>(black);
            }
        }
    }
    f.instance.lut.points0 = f.instance.lut.points1 = f.instance.lut.points2 = kPoints;
    f.instance.lut.channels = 6;
    f.Bind();
}

std::vector<int32_t> Columns(const std::vector<int32_t>& line) {
    return {line.begin() + kErrorLineGuard, line.end() - kErrorLineGuard};
}

int32_t RunDiffusion(Engine engine, EngineFixture& fixture, const void* source, DiffusionPlanes& planes, uint32_t count,
                     uint32_t start, uint32_t row, int32_t bitOffset) {
    // Arguments 8, 10 and 11 are fixed at 0; a one-plane engine refuses a non-zero argument 11.
    return engine(&fixture.instance, source, planes.Destination(), planes.stride, bitOffset, count, start, 0, row, 0,
                  0);
}

}  // namespace sontra52::testing

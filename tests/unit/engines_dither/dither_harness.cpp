/*
 * Calls a dither engine on an in-memory fixture and turns the packed plane bits it writes into one
 * plane mask per pixel. The multi-plane builders give the table its final size before Bind();
 * tests then write levels through the node helpers, whose pointers die if the table is resized.
 */
#include "dither_harness.h"

#include <cstdlib>

namespace sontra52::testing {

uint32_t Planes::DotsAt(int64_t p) const {
    uint32_t mask = 0;
    for (int32_t k = 0; k < count; ++k)
        if (Bit(k, p)) mask |= 1u << k;
    return mask;
}

int32_t RunEngine(Engine engine, EngineFixture& fixture, const void* source, Planes& planes, int32_t bitOffset,
                  uint32_t count, uint32_t start, uint32_t row, int32_t firstByte) {
    // The engine gets only plane 0's address and the stride, so firstByte shifts every plane
    // alike.
    return engine(&fixture.instance, source, planes.Plane(0) + firstByte, planes.stride, bitOffset, count, start, 0,
                  row, 0, 0);
}

EngineFixture OnePlaneFixture(int32_t halftoneMethod, int32_t inputStep) {
    return EngineFixture(EngineMode(halftoneMethod, 0, 720, 720, kLineWidth, inputStep), kMatrixSide, kMatrixSide);
}

EngineFixture FourPlaneFixture(int32_t inputStep) {
    EngineFixture fixture(EngineMode(0, 4, 720, 720, kLineWidth, inputStep), kMatrixSide, kMatrixSide);
    fixture.instance.lut.channels = 4;
    fixture.table.assign(8 * 4, 0);
    fixture.Bind();
    return fixture;
}

EngineFixture SixPlaneFixture(int32_t inputStep) {
    EngineFixture fixture(EngineMode(3, 4, 720, 720, kLineWidth, inputStep), kMatrixSide, kMatrixSide);
    fixture.instance.lut.channels = 6;
    fixture.instance.lut.points0 = fixture.instance.lut.points1 = fixture.instance.lut.points2 = 32;
    fixture.table.assign(32 * 32 * 32 * 6, 0);
    // Level 255 lands on node 31, the last on its axis.
    for (int v = 0; v < 256; ++v) fixture.gridStep[v] = GridStep{static_cast<uint8_t>(v / 8), 255};
    fixture.Bind();
    return fixture;
}

uint8_t* FourPlaneNode(EngineFixture& fixture, uint32_t node) { return fixture.table.data() + node * 4; }

uint8_t* SixPlaneNode(EngineFixture& fixture, int32_t x, int32_t y, int32_t z) {
    // z varies fastest: node (1, 2, 3) is number 1,091 and starts at byte 6,546.
    return fixture.table.data() + ((x * 32 + y) * 32 + z) * 6;
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& pixel, uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

// The index row x 64 + column equals the matrix value only while the fixture keeps its row-major
// matrix.
std::vector<uint32_t> DotsByMatrixValue(Engine engine, EngineFixture& fixture, const std::vector<uint8_t>& pixel,
                                        bool pairedRuns) {
    std::vector<uint32_t> dots(kCells);
    const std::vector<uint8_t> line = Repeat(pixel, kMatrixSide);
    for (uint32_t row = 0; row < kMatrixSide; ++row) {
        Planes planes(6, 16);
        if (pairedRuns) {
            // The run length is even, so no odd last pixel occurs.
            if (RunEngine(engine, fixture, line.data(), planes, 0, kMatrixSide, 0, row) != 0) std::abort();
            for (int32_t c = 0; c < kMatrixSide; ++c) dots[row * kMatrixSide + c] = planes.DotsAt(c);
        } else {
            for (uint32_t c = 0; c < kMatrixSide; ++c) {
                // planes is reused without clearing, so each call must overwrite bit 0 even for an
                // empty pixel, or the previous column's dot would carry over.
                if (RunEngine(engine, fixture, line.data(), planes, 0, 1, c, row) != 0) std::abort();
                dots[row * kMatrixSide + c] = planes.DotsAt(0);
            }
        }
    }
    return dots;
}

}  // namespace sontra52::testing

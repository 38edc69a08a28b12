// Builders for the three halftone resource blocks (id list, grid resource,
// dither matrix). Header-only and on public types, so the host tests, which
// link the shipped library alone, can use them too.
#pragma once

#include <cstdint>
#include <vector>

namespace sontra52::testing {

// 16-bit little-endian ids, then the end word 0xFFFF (left off when terminate
// is false).
inline std::vector<uint8_t> IdListBlock(const std::vector<uint16_t>& ids, bool terminate = true) {
    std::vector<uint8_t> out;
    for (uint16_t id : ids) {
        out.push_back(static_cast<uint8_t>(id & 0xFF));
        out.push_back(static_cast<uint8_t>(id >> 8));
    }
    if (terminate) {
        out.push_back(0xFF);
        out.push_back(0xFF);
    }
    return out;
}

// The breakpoints 0, 8, 16, ..., 240, 248, 255: 32 points.
inline std::vector<uint8_t> EvenGridAxis() {
    std::vector<uint8_t> axis;
    for (int k = 0; k < 31; ++k) axis.push_back(static_cast<uint8_t>(8 * k));
    axis.push_back(255);
    return axis;
}

// A 16-bit little-endian count followed by the breakpoints.
inline std::vector<uint8_t> GridBlock(const std::vector<uint8_t>& axis, int count = -1) {
    const auto n = static_cast<uint16_t>(count < 0 ? static_cast<int>(axis.size()) : count);
    std::vector<uint8_t> out;
    out.reserve(2 + axis.size());
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(n >> 8));
    for (uint8_t v : axis) out.push_back(v);
    return out;
}

// Header bytes W and H (255 meaning 256), two unread bytes, then width x
// height 16-bit little-endian values; the default values are 0 .. N - 1 in
// row order.
inline std::vector<uint8_t> MatrixBlock(uint8_t widthByte, uint8_t heightByte, std::vector<uint16_t> values = {}) {
    const int width = widthByte == 255 ? 256 : widthByte;
    const int height = heightByte == 255 ? 256 : heightByte;
    if (values.empty()) {
        for (int i = 0; i < width * height; ++i) values.push_back(static_cast<uint16_t>(i));
    }
    std::vector<uint8_t> out = {widthByte, heightByte, 0, 0};
    for (uint16_t v : values) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

// width x height values i x 2654435761 mod N in row order: a scattered
// pattern, and a permutation of 0 .. N - 1 when N is a power of two.
inline std::vector<uint16_t> ScatteredMatrixValues(int width, int height) {
    const auto cells = static_cast<uint32_t>(width * height);
    std::vector<uint16_t> values(cells);
    for (uint32_t i = 0; i < cells; ++i) values[i] = static_cast<uint16_t>((i * 2654435761u) % cells);
    return values;
}

// The matrix block of a width x height matrix (256 written as 255).
inline std::vector<uint8_t> ScatteredMatrixBlock(int width, int height) {
    return MatrixBlock(static_cast<uint8_t>(width == 256 ? 255 : width),
                       static_cast<uint8_t>(height == 256 ? 255 : height), ScatteredMatrixValues(width, height));
}

}  // namespace sontra52::testing

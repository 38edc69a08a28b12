/*
 * Converts a colour table between its in-memory struct and its serialized block, and finds nodes
 * on the gray diagonal. The encoder writes the header, the single axis three times, then nodes,
 * gray column and gray override; the decoder walks the same order, so a change to one side needs
 * the same change on the other. Decoding checks the counts, then the exact length, then the axes,
 * and each step makes the reads of the next one valid. The caller's table is replaced only after
 * all these checks pass.
 */
#include "pack/color_table_block.h"

#include <algorithm>

#include "pack/byte_order.h"

namespace sontra52::tools {
namespace {

constexpr size_t kKindAt = blocks::kTableKindAt;
constexpr size_t kTypeAt = blocks::kTableTypeAt;
using blocks::kChannelsAt;
using blocks::kDensityHighAt;
using blocks::kDensityLowAt;
using blocks::kDominantTrimAt;
using blocks::kLevelsAt;
using blocks::kPairShiftAt;
using blocks::kPairTrimAt;
using blocks::kPointsAt;
using blocks::kReservedAt;
using blocks::kSaturationBoostAt;

// At the largest accepted counts, 32 points and 6 channels, this is 196608 bytes.
size_t NodeBytes(size_t points, size_t channels) { return points * points * points * channels; }

}  // namespace

// Nothing is checked here. The caller supplies n^3 x channels node bytes, n gray column bytes and
// n x channels override bytes; with other sizes the length no longer agrees with the header and
// DecodeColorTable refuses the block.
std::vector<uint8_t> EncodeColorTable(const ColorTable& table) {
    const size_t n = table.axis.size();
    // The header starts zeroed, so a byte that no field below covers is written as 0.
    std::vector<uint8_t> block(kColorTableHeaderSize, 0);
    block[kKindAt] = table.kind;
    block[kTypeAt] = table.type;
    for (int i = 0; i < 3; ++i) {
        block[kDominantTrimAt + i] = table.dominantTrim[i];
        block[kPairShiftAt + i] = static_cast<uint8_t>(table.pairShift[i]);
        block[kPairTrimAt + i] = static_cast<uint8_t>(table.pairTrim[i]);
        StoreS16Be(&block[kReservedAt + 2 * i], table.reserved[i]);
    }
    block[kSaturationBoostAt] = static_cast<uint8_t>(table.saturationBoost);
    StoreS16Be(&block[kDensityLowAt], table.densityLow);
    StoreS16Be(&block[kDensityHighAt], table.densityHigh);
    for (int i = 0; i < 4; ++i) StoreS16Be(&block[kLevelsAt + 2 * i], table.levels[i]);
    // The struct holds one axis for all three inputs, so the same count goes into all three
    // places; the decoder refuses counts that differ.
    block[kPointsAt] = block[kPointsAt + 1] = block[kPointsAt + 2] = static_cast<uint8_t>(n);
    block[kChannelsAt] = static_cast<uint8_t>(table.channels);
    for (int a = 0; a < 3; ++a) block.insert(block.end(), table.axis.begin(), table.axis.end());
    block.insert(block.end(), table.nodes.begin(), table.nodes.end());
    block.insert(block.end(), table.grayColumn.begin(), table.grayColumn.end());
    block.insert(block.end(), table.grayOverride.begin(), table.grayOverride.end());
    return block;
}

// On failure *error says why and *table is left as it was.
bool DecodeColorTable(const std::vector<uint8_t>& block, ColorTable* table, std::string* error) {
    // Has to come first, since the counts read next lie inside the header.
    if (block.size() < kColorTableHeaderSize) {
        *error = "colour table of " + std::to_string(block.size()) + " bytes is shorter than its 76-byte header";
        return false;
    }
    const uint8_t* b = block.data();
    const size_t n = b[kPointsAt];
    if (b[kPointsAt + 1] != n || b[kPointsAt + 2] != n) {
        *error = "colour table point counts differ: " + std::to_string(n) + ", " + std::to_string(b[kPointsAt + 1]) +
                 ", " + std::to_string(b[kPointsAt + 2]);
        return false;
    }
    // An axis must hold both 0 and 255, so two points is the least that can pass. The upper bound
    // also keeps the size arithmetic below small.
    if (n < 2 || n > kMaxTablePoints) {
        *error = "colour table has " + std::to_string(n) + " points per axis (2..32 allowed)";
        return false;
    }
    const size_t c = b[kChannelsAt];
    if (c < 1 || c > kMaxTableChannels) {
        *error = "colour table has " + std::to_string(c) + " channels (1..6 allowed)";
        return false;
    }
    // For N 17 and C 4 the nodes start at 76 + 51 = 127, and the whole block is 127 + 19652 + 17 +
    // 68 = 19864 bytes.
    const size_t nodesAt = kColorTableHeaderSize + 3 * n;
    const size_t expected = nodesAt + NodeBytes(n, c) + n + n * c;
    // Exact equality is what keeps the axis scans and the copies below inside the block; trailing
    // bytes are refused as well.
    if (block.size() != expected) {
        *error = "colour table length " + std::to_string(block.size()) + ", its header (N " + std::to_string(n) +
                 ", C " + std::to_string(c) + ") implies " + std::to_string(expected);
        return false;
    }
    for (size_t a = 0; a < 3; ++a) {
        const uint8_t* axis = b + kColorTableHeaderSize + a * n;
        if (axis[0] != 0 || axis[n - 1] != 255) {
            *error = "colour table axis " + std::to_string(a) + " does not run from 0 to 255";
            return false;
        }
        // Equal neighbours fail too: 0, 128, 128, 255 is reported at position 2.
        for (size_t i = 1; i < n; ++i) {
            if (axis[i] <= axis[i - 1]) {
                *error =
                    "colour table axis " + std::to_string(a) + " does not increase at position " + std::to_string(i);
                return false;
            }
        }
        if (a > 0 && !std::equal(axis, axis + n, b + kColorTableHeaderSize)) {
            // The resampling reads axis 0 for all three inputs.
            *error = "colour table axis " + std::to_string(a) + " differs from axis 0";
            return false;
        }
    }
    // Filled apart from the output, which is then assigned in one move at the end.
    ColorTable t;
    t.kind = b[kKindAt];
    t.type = b[kTypeAt];
    for (int i = 0; i < 3; ++i) {
        t.dominantTrim[i] = b[kDominantTrimAt + i];
        t.pairShift[i] = static_cast<int8_t>(b[kPairShiftAt + i]);
        t.pairTrim[i] = static_cast<int8_t>(b[kPairTrimAt + i]);
        t.reserved[i] = LoadS16Be(b + kReservedAt + 2 * i);
    }
    t.saturationBoost = static_cast<int8_t>(b[kSaturationBoostAt]);
    t.densityLow = LoadS16Be(b + kDensityLowAt);
    t.densityHigh = LoadS16Be(b + kDensityHighAt);
    for (int i = 0; i < 4; ++i) t.levels[i] = LoadS16Be(b + kLevelsAt + 2 * i);
    t.channels = static_cast<int>(c);
    // Axis 0 stands for all three, as the loop above has shown them equal.
    t.axis.assign(b + kColorTableHeaderSize, b + kColorTableHeaderSize + n);
    const uint8_t* p = b + nodesAt;
    t.nodes.assign(p, p + NodeBytes(n, c));
    p += NodeBytes(n, c);
    t.grayColumn.assign(p, p + n);
    p += n;
    t.grayOverride.assign(p, p + n * c);
    *table = std::move(t);
    return true;
}

// One step along the diagonal moves n * n + n + 1 nodes, so with 17 points and 4 channels node j
// starts at byte j * 307 * 4. j must lie in 0 .. n - 1, and the pointer refers into table.nodes,
// so it holds only while that vector is unchanged.
const uint8_t* GrayNode(const ColorTable& table, int j) {
    const size_t n = table.axis.size();
    return table.nodes.data() + j * (n * n + n + 1) * table.channels;
}

}  // namespace sontra52::tools

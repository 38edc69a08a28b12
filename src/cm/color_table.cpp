/*
 * Checks a colour-table block, copies its header values into the instance and the lut, and copies
 * its grid into memory the lut owns. The nodes on the gray diagonal may then be rewritten, either
 * from the block's gray column or from its full override nodes. The two cannot both happen, since
 * they need opposite values of grayComposite. A block that fails the check changes nothing, but a
 * failed allocation leaves the header values already stored.
 */
#include "cm/color_table.h"

#include <cstring>

#include "cm/density_curve.h"
#include "internal/sontra52_blocks.h"

namespace sontra52 {
namespace {

// Byte offsets of the colour-table header; multi-byte values are big-endian.
using blocks::kAxesAt;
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
using blocks::kTableKindAt;
using blocks::kTableTypeAt;
constexpr uint32_t kHeaderSize = blocks::kColorTableHeaderSize;

constexpr int16_t kGrayOverrideKind = 50;
constexpr int32_t kGrayOnlyBlack = 50;  // grayOption: gray with black ink only

// Where the parts of a table lie, from its header.
struct TableLayout {
    uint32_t points;    // N, on every axis
    uint32_t channels;  // C, bytes per node
    // At most 32 x 32 x 32 x 6 = 196608 bytes, so 32 bits are ample.
    uint32_t gridSize;  // S = N^3 x C
    uint32_t gridAt;
    // One byte for each of the N gray nodes.
    uint32_t grayColumnAt;
    // N complete nodes of C bytes each.
    uint32_t grayOverrideAt;
    uint32_t totalSize;
};

int32_t SignedBigEndian16(const uint8_t* bytes) {
    // The cast to 16 bits brings the sign back: bytes FF 38 read as 65336 and become -200.
    return static_cast<int16_t>(static_cast<uint16_t>((bytes[0] << 8) | bytes[1]));
}

// Needs at least two points. A repeated position, as in 0, 128, 128, 255, is refused because it
// would make a grid cell of zero width.
bool AxisIsValid(const uint8_t* axis, uint32_t points) {
    if (axis[0] != 0 || axis[points - 1] != 255) return false;
    for (uint32_t i = 1; i < points; ++i) {
        if (axis[i] <= axis[i - 1]) return false;
    }
    return true;
}

// Everything the loader and the grid conversion rely on, checked before
// anything is stored: equal point counts of 2..32, axes from 0 to 255 that
// increase strictly, 1..kMaxTableChannels channels, and a block (when its
// size is known) that holds every part.
bool ReadLayout(ResourceBlock block, TableLayout* layout) {
    if (!Fits(block, 0, kHeaderSize)) return false;
    const uint8_t* bytes = block.data;
    const uint32_t n = bytes[kPointsAt];
    const uint32_t c = bytes[kChannelsAt];
    if (n < 2 || n > static_cast<uint32_t>(kMaxGridPoints)) return false;
    if (bytes[kPointsAt + 1] != n || bytes[kPointsAt + 2] != n) return false;
    if (c == 0 || c > static_cast<uint32_t>(kMaxTableChannels)) return false;
    // The length of the axes is known only once N has been read and limited, so the block is
    // checked in stages, each before the bytes it covers are read.
    if (!Fits(block, kAxesAt, 3 * n)) return false;
    for (uint32_t a = 0; a < 3; ++a) {
        if (!AxisIsValid(bytes + kAxesAt + a * n, n)) return false;
    }
    layout->points = n;
    layout->channels = c;
    // With N = 17 and C = 4 the grid takes 4913 x 4 = 19652 bytes, followed by 17 bytes of gray
    // column and 68 of override nodes.
    layout->gridSize = n * n * n * c;
    layout->gridAt = kAxesAt + 3 * n;
    layout->grayColumnAt = layout->gridAt + layout->gridSize;
    layout->grayOverrideAt = layout->grayColumnAt + n;
    layout->totalSize = layout->grayOverrideAt + n * c;
    return Fits(block, 0, layout->totalSize);
}

void ReadHeader(CmInstance* instance, const uint8_t* bytes, const TableLayout& layout) {
    CmLut* lut = instance->lut;
    lut->tableId = instance->tableId;
    lut->halftoneId = instance->halftoneId;

    instance->tableKind = bytes[kTableKindAt];
    const uint8_t type = bytes[kTableTypeAt];
    // Type 2 is stored as 1, so the later tests for type 1 cover both.
    lut->tableType = type == 2 ? 1 : type;
    for (uint32_t i = 0; i < 3; ++i) {
        // This trim is read unsigned, the two pair values below signed: a byte of 246 stays 246
        // here but becomes -10 there.
        instance->dominantTrim[i] = bytes[kDominantTrimAt + i];
        instance->pairShift[i] = static_cast<int8_t>(bytes[kPairShiftAt + i]);
        instance->pairTrim[i] = static_cast<int8_t>(bytes[kPairTrimAt + i]);
        lut->reserved40[i] = SignedBigEndian16(bytes + kReservedAt + 2 * i);
    }
    instance->saturationBoost = static_cast<int8_t>(bytes[kSaturationBoostAt]);
    lut->densityLow = SignedBigEndian16(bytes + kDensityLowAt);
    lut->densityHigh = SignedBigEndian16(bytes + kDensityHighAt);
    for (uint32_t i = 0; i < 4; ++i) lut->levels[i] = SignedBigEndian16(bytes + kLevelsAt + 2 * i);

    const auto n = static_cast<int32_t>(layout.points);
    lut->points0 = lut->points1 = lut->points2 = n;
    lut->channels = static_cast<int32_t>(layout.channels);
    std::memcpy(lut->axis0, bytes + kAxesAt, layout.points);
    std::memcpy(lut->axis1, bytes + kAxesAt + layout.points, layout.points);
    std::memcpy(lut->axis2, bytes + kAxesAt + 2 * layout.points, layout.points);

    const ColorSettings& settings = instance->settings;
    // Becomes 1 for a source format other than 0, unless the user chose gray with black ink only.
    // Colour adjustment 1 then forces it to 1 in either case.
    lut->grayComposite = instance->printMode.sourceFormat != 0 && settings.grayOption != kGrayOnlyBlack;
    if (settings.colorAdjust == 1) lut->grayComposite = 1;
}

// Node (j, j, j) of an N-point grid of C channels.
uint8_t* GrayNode(uint8_t* grid, const TableLayout& layout, uint32_t j) {
    const uint32_t n = layout.points;
    // One step along the diagonal moves one node on all three axes. With N = 17 that is 289 + 17 +
    // 1 = 307 nodes, so j = 16 lands on node 4912, the last one.
    return grid + j * (n * n + n + 1) * layout.channels;
}

// The gray axis from the gray column: black only, or every ink for the method
// that prints gray with all channels.
void RewriteGrayColumn(CmInstance* instance, const uint8_t* grayColumn, const TableLayout& layout) {
    const bool allChannels = instance->printMode.halftoneMethod == 2;
    const uint32_t black = layout.channels - 1;
    for (uint32_t j = 0; j < layout.points; ++j) {
        uint8_t* node = GrayNode(instance->lut->table, layout, j);
        // Black is the last channel, so its index is also the number of bytes before it. A gray
        // value of 90 in a four-channel table gives 0 0 0 90, or 90 in all four for method 2. A
        // one-channel table gets only the black byte.
        std::memset(node, allChannels ? grayColumn[j] : 0, black);
        node[black] = grayColumn[j];
    }
}

void ApplyBlackCurve(CmLut* lut, const TableLayout& layout) {
    const uint32_t black = layout.channels - 1;
    for (uint32_t j = 0; j < layout.points; ++j) {
        uint8_t* node = GrayNode(lut->table, layout, j);
        // Works on the black value already in the node, so it has to follow RewriteGrayColumn.
        node[black] = DensityScaled(node[black], lut->densityLow, lut->densityHigh);
    }
}

void OverrideGrayAxis(CmLut* lut, const uint8_t* grayOverride, const TableLayout& layout) {
    for (uint32_t j = 0; j < layout.points; ++j) {
        std::memcpy(GrayNode(lut->table, layout, j), grayOverride + j * layout.channels, layout.channels);
    }
}

}  // namespace

int32_t LoadColorTable(CmInstance* instance, ResourceBlock block) {
    TableLayout layout;
    if (!ReadLayout(block, &layout)) return SONTRA52_ERR_ARG2;
    const uint8_t* bytes = block.data;
    ReadHeader(instance, bytes, layout);

    CmLut* lut = instance->lut;
    Block gridBlock;
    void* grid;
    const int32_t rc = ObtainBlock(layout.gridSize, true, &gridBlock, &grid);
    if (rc != SONTRA52_OK) return rc;
    // Stored in the lut at once, so that CmDelete finds the block if a later step fails.
    lut->tableBlock = gridBlock;
    lut->table = static_cast<uint8_t*>(grid);
    // The lut keeps its own copy of the grid, so later changes to the table never touch the host's
    // block.
    std::memcpy(lut->table, bytes + layout.gridAt, layout.gridSize);

    const bool rewriteGray = lut->grayComposite == 0 && (lut->tableType == 1 || lut->tableType == 3);
    if (rewriteGray) RewriteGrayColumn(instance, bytes + layout.grayColumnAt, layout);
    if (rewriteGray && lut->tableType == 3 && instance->printMode.inkSet != 0) ApplyBlackCurve(lut, layout);

    const ColorSettings& settings = instance->settings;
    // Since colour adjustment must be 0 here, grayComposite can be 1 only through the source
    // format and gray option, not through the forced case.
    if (settings.colorMode == 2 && lut->grayComposite == 1 && instance->tableKind == kGrayOverrideKind &&
        settings.colorAdjust == 0) {
        OverrideGrayAxis(lut, bytes + layout.grayOverrideAt, layout);
    }
    return SONTRA52_OK;
}

}  // namespace sontra52

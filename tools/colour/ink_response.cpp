/*
 * Measures what table bytes print: a copy of the pack gets a colour table filled with one node, a
 * flat patch is halftoned through a session on that copy, and the dots of each plane are counted.
 * The share of cells with dots becomes covered area through a table made from the session's
 * densities. The ink response repeats this per channel and level, so each probe costs a pack copy
 * and a session. The caller's pack stays unchanged.
 */
#include "colour/ink_response.h"

#include <algorithm>

#include "colour/virtual_printer.h"
#include "common/result_codes.h"
#include "common/session.h"
#include "pack/color_table_block.h"

namespace sontra52::tools {
namespace {

// A probe patch in dots: wide enough for error diffusion to settle and for
// the matrices (at most 256 x 128) to repeat, measured past the first rows.
constexpr int32_t kProbeWidth = 256;
constexpr int32_t kProbeRows = 160;
// This leaves 160 - 32 = 128 rows to count, so a share is taken over 256 x 128 = 32768 cells.
constexpr int32_t kSettleRows = 32;

// Table channel -> plane of the engines (six inks: C, c, M, m, Y, K are
// written to planes 0, 4, 1, 5, 2, 3).
int32_t PlaneOfChannel(int32_t channels, int32_t channel) {
    static constexpr int32_t kSix[6] = {0, 4, 1, 5, 2, 3};
    // Tables with another channel count are taken to be in plane order already.
    return channels == 6 ? kSix[channel] : channel;
}

}  // namespace

bool MeasureNode(const Pack& pack, const PrintModeChoice& mode, const uint8_t* node, std::vector<double>* planeAreas,
                 std::string* error) {
    const PackBlock* block = FindBlock(pack, BlockSpace::Requested, mode.record.tableId);
    ColorTable table;
    if (block == nullptr || !DecodeColorTable(block->bytes, &table, error)) {
        if (block == nullptr) *error = "the pack has no colour table " + std::to_string(mode.record.tableId);
        return false;
    }
    // Every node, the gray column and the override print the probe.
    const auto channels = static_cast<size_t>(table.channels);
    // The bytes of a node lie side by side, so i % channels picks the channel, and node must hold
    // table.channels bytes. The gray column takes the last channel alone.
    for (size_t i = 0; i < table.nodes.size(); ++i) table.nodes[i] = node[i % channels];
    for (uint8_t& b : table.grayColumn) b = node[channels - 1];
    for (size_t i = 0; i < table.grayOverride.size(); ++i) table.grayOverride[i] = node[i % channels];
    Pack probe = pack;
    PackBlock replaced = *block;
    replaced.bytes = EncodeColorTable(table);
    PutBlock(&probe, replaced);

    const SessionOptions options = SessionOptionsFor(mode, kProbeWidth);
    Session session;
    if (!OpenSession(probe, options, &session, error)) return false;
    const int32_t planes = PlaneCount(session.mode);
    const bool gray = session.mode.sourceFormat == 0;
    const int32_t rowBytes = (kProbeWidth + 7) / 8;
    // Any non-white input reads the probe node (white is left blank by
    // the engines).
    std::vector<uint8_t> source(static_cast<size_t>(kProbeWidth) * (gray ? 1 : 3), 128);
    std::vector<uint8_t> dots(static_cast<size_t>(rowBytes) * planes);
    std::vector<uint64_t> counts(planes, 0);
    for (int32_t y = 0; y < kProbeRows; ++y) {
        const int32_t code = Halftone(session.halftone, source.data(), dots.data(), rowBytes, 0, kProbeWidth, 0, 0,
                                      static_cast<uint32_t>(y), 0, 0);
        if (code != SONTRA52_OK) {
            *error = "Halftone failed with " + DescribeResult(code);
            CloseSession(&session);
            return false;
        }
        // The first 32 rows still have to be halftoned for the pattern to settle; they are just
        // not counted.
        if (y < kSettleRows) continue;
        for (int32_t p = 0; p < planes; ++p) {
            for (int32_t x = 0; x < kProbeWidth; ++x) {
                // The leftmost cell is the high bit: x = 10 is bit 5 of byte 1.
                counts[p] += (dots[static_cast<size_t>(p) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1u;
            }
        }
    }
    // Read before the session is closed, since the densities are reached through it.
    const std::vector<float> covered = CoveredAreaTable(session.lut->densityLow, session.lut->densityHigh);
    CloseSession(&session);
    const double cells = static_cast<double>(kProbeWidth) * (kProbeRows - kSettleRows);
    planeAreas->assign(channels, 0);
    for (size_t c = 0; c < channels; ++c) {
        const int32_t plane = PlaneOfChannel(static_cast<int32_t>(channels), static_cast<int32_t>(c));
        // A channel whose plane the mode does not have keeps an area of 0.
        if (plane >= planes) continue;
        // The share is rounded to the nearest step; a full plane gives 1 and picks entry
        // kCoverageSteps.
        const double share = static_cast<double>(counts[plane]) / cells;
        (*planeAreas)[c] = covered[static_cast<size_t>(share * kCoverageSteps + 0.5)];
    }
    return true;
}

bool MeasureInkResponse(const Pack& pack, const PrintModeChoice& mode, const std::vector<int>& levels,
                        InkResponse* response, std::string* error) {
    response->levels = levels;
    response->area.assign(static_cast<size_t>(mode.channels), std::vector<double>(levels.size(), 0));
    for (int32_t c = 0; c < mode.channels; ++c) {
        for (size_t i = 0; i < levels.size(); ++i) {
            uint8_t node[6] = {};
            node[c] = static_cast<uint8_t>(levels[i]);
            std::vector<double> areas;
            if (!MeasureNode(pack, mode, node, &areas, error)) return false;
            // Only the probed channel is kept; the others were printed with byte 0.
            response->area[c][i] = areas[c];
        }
    }
    return true;
}

}  // namespace sontra52::tools

#include "colour/dot_shares.h"

#include <algorithm>
#include <cmath>

#include "common/session.h"
#include "generate/model_tables.h"
#include "pack/color_table_block.h"
#include "print/print_page.h"

namespace sontra52::tools {
namespace {

// Cells per ramp step: wide enough for error diffusion to settle, and a
// whole number of dither matrix tiles in neither direction needed.
constexpr int32_t kStepWidth = 24;
constexpr int32_t kRows = 48;
constexpr int32_t kSettleRows = 8;  // the first rows of diffusion are not counted

// A table of one channel only, its byte falling from 255 to 0 along the red
// axis: input (255 - v, 255, 255) asks for v. The bytes sit in the nodes
// (32 of them per axis), so whatever colour matching does to node bytes (the
// density curve of some halftone ids) is measured too, not only the end
// points.
ColorTable RampTable(const ColorTable& model, int channel) {
    ColorTable table = model;
    table.kind = 0;
    table.axis = EvenAxis(kMaxTablePoints);
    const size_t n = table.axis.size();
    const size_t c = static_cast<size_t>(model.channels);
    table.nodes.assign(n * n * n * c, 0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t jk = 0; jk < n * n; ++jk) table.nodes[(i * n * n + jk) * c + channel] = 255 - table.axis[i];
    }
    table.grayColumn.assign(n, 0);
    table.grayOverride.assign(n * c, 0);
    for (size_t j = 0; j < n; ++j) table.grayOverride[j * c + channel] = 255 - table.axis[j];
    for (uint8_t& v : table.dominantTrim) v = 0;
    for (int8_t& v : table.pairShift) v = 0;
    for (int8_t& v : table.pairTrim) v = 0;
    table.saturationBoost = 0;
    return table;
}

// Table channel -> plane of the engines (six inks: C, c, M, m, Y, K are
// written to planes 0, 4, 1, 5, 2, 3).
int PlaneOfChannel(int channels, int channel) {
    static constexpr int kSix[6] = {0, 4, 1, 5, 2, 3};
    return channels == 6 ? kSix[channel] : channel;
}

}  // namespace

bool MeasureDotShares(const Pack& pack, const PrintModeChoice& mode, DotShares* response, std::string* error) {
    const PackBlock* block = FindBlock(pack, BlockSpace::Requested, mode.record.tableId);
    ColorTable model;
    if (block == nullptr || !DecodeColorTable(block->bytes, &model, error)) {
        if (block == nullptr) *error = "the pack has no colour table " + std::to_string(mode.record.tableId);
        return false;
    }
    response->channels = model.channels;
    response->share.assign(model.channels, {});
    const int32_t width = 256 * kStepWidth;
    const int32_t rowBytes = (width + 7) / 8;
    const int planes = mode.inks;
    std::vector<uint8_t> source(static_cast<size_t>(width) * 3);
    for (int32_t x = 0; x < width; ++x) {
        source[3 * x] = static_cast<uint8_t>(255 - x / kStepWidth);
        source[3 * x + 1] = source[3 * x + 2] = 255;
    }
    std::vector<uint8_t> dots(static_cast<size_t>(rowBytes) * planes);
    for (int channel = 0; channel < model.channels; ++channel) {
        Pack ramp = pack;
        PackBlock table = *block;
        table.bytes = EncodeColorTable(RampTable(model, channel));
        PutBlock(&ramp, std::move(table));
        const SessionOptions options = SessionOptionsFor(mode, width);
        Session session;
        if (!OpenSession(ramp, options, &session, error)) return false;
        const int plane = PlaneOfChannel(model.channels, channel);
        std::vector<uint64_t> counts(256, 0);
        for (int32_t y = 0; y < kRows; ++y) {
            Halftone(session.halftone, source.data(), dots.data(), rowBytes, 0, static_cast<uint32_t>(width), 0, 0,
                     static_cast<uint32_t>(y), 0, 0);
            if (y < kSettleRows) continue;
            const uint8_t* row = dots.data() + static_cast<size_t>(plane) * rowBytes;
            for (int32_t x = 0; x < width; ++x) counts[x / kStepWidth] += (row[x >> 3] >> (7 - (x & 7))) & 1u;
        }
        CloseSession(&session);
        const double cells = static_cast<double>(kStepWidth) * (kRows - kSettleRows);
        auto& curve = response->share[channel];
        for (int v = 0; v < 256; ++v) curve[v] = static_cast<double>(counts[v]) / cells;
        // A measured curve wobbles by a dot here and there: keep it monotone.
        for (int v = 1; v < 256; ++v) curve[v] = std::max(curve[v], curve[v - 1]);
    }
    return true;
}

}  // namespace sontra52::tools

#include "colour/ink_response.h"

#include <algorithm>
#include <cmath>

#include "common/session.h"
#include "pack/color_table_block.h"
#include "print/print_page.h"

namespace sontra52::tools {
namespace {

// Cells per ramp step: wide enough for error diffusion to settle, and a
// whole number of dither matrix tiles in neither direction needed.
constexpr int32_t kStepWidth = 24;
constexpr int32_t kRows = 48;
constexpr int32_t kSettleRows = 8;  // the first rows of diffusion are not counted

// A two-point table whose corner (0, 255, 255) holds 255 of one channel and
// every other corner nothing: input (255 - v, 255, 255) asks for v of it.
ColorTable RampTable(const ColorTable& model, int channel) {
    ColorTable table = model;
    table.kind = 0;
    table.axis = {0, 255};
    table.nodes.assign(8 * static_cast<size_t>(model.channels), 0);
    table.nodes[static_cast<size_t>((0 * 2 + 1) * 2 + 1) * model.channels + channel] = 255;
    table.grayColumn = {0, 0};
    table.grayOverride.assign(2 * static_cast<size_t>(model.channels), 0);
    for (uint8_t& v : table.dominantTrim) v = 0;
    for (int8_t& v : table.pairShift) v = 0;
    for (int8_t& v : table.pairTrim) v = 0;
    table.saturationBoost = 0;
    return table;
}

}  // namespace

int PlaneOfChannel(int channels, int channel) {
    if (channels == 6) {
        static constexpr int kPlanes[6] = {0, 4, 1, 5, 2, 3};
        return kPlanes[channel];
    }
    return channel;
}

bool MeasureInkResponse(const Pack& pack, const PrintModeChoice& mode, InkResponse* response, std::string* error) {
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
        SessionOptions options;
        options.settings = mode.settings;
        options.mode = mode.mode;
        options.mode.lineWidth = width;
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

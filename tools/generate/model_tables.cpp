#include "generate/model_tables.h"

#include "generate/printer_model.h"

namespace sontra52::tools {
namespace {

constexpr uint8_t kGrayOverrideKind = 50;
constexpr int16_t kFullInkDensity = 100;
constexpr int16_t kDotLevels = 2;  // one-bit dots: two output levels per ink

}  // namespace

std::vector<uint8_t> EvenAxis(int points) {
    std::vector<uint8_t> axis(points);
    for (int i = 0; i < points; ++i) axis[i] = static_cast<uint8_t>(i == points - 1 ? 255 : i * 256 / (points - 1));
    return axis;
}

void SampleTable(const std::vector<uint8_t>& axis, int channels, const NodeFunction& node, ColorTable* table) {
    const size_t n = axis.size();
    table->axis = axis;
    table->channels = channels;
    table->nodes.assign(n * n * n * channels, 0);
    uint8_t* out = table->nodes.data();
    for (uint8_t r : axis) {
        for (uint8_t g : axis) {
            for (uint8_t b : axis) {
                node(r, g, b, out);
                out += channels;
            }
        }
    }
    table->grayColumn.resize(n);
    table->grayOverride.clear();
    for (size_t j = 0; j < n; ++j) {
        table->grayColumn[j] = BlackOnlyGray(axis[j]);
        const uint8_t* gray = GrayNode(*table, static_cast<int>(j));
        table->grayOverride.insert(table->grayOverride.end(), gray, gray + channels);
    }
}

NodeFunction ModelNodes(InkFamily family, bool glossy) {
    const InkModel model = glossy ? GlossyModel() : PlainPaperModel();
    switch (family) {
        case InkFamily::Black:
            return [](int r, int g, int b, uint8_t* out) { out[0] = BlackFromRgb(r, g, b); };
        case InkFamily::FourInks:
            return [model](int r, int g, int b, uint8_t* out) {
                const Cmyk inks = CmykFromRgb(model, r, g, b);
                out[0] = static_cast<uint8_t>(inks.c);
                out[1] = static_cast<uint8_t>(inks.m);
                out[2] = static_cast<uint8_t>(inks.y);
                out[3] = static_cast<uint8_t>(inks.k);
            };
        case InkFamily::SixInks:
            break;
    }
    return [model](int r, int g, int b, uint8_t* out) { SixInksFromCmyk(CmykFromRgb(model, r, g, b), out); };
}

ColorTable BuildModelTable(const ModelTableDesign& design) {
    ColorTable table;
    const int channels = static_cast<int>(design.family);
    // Type 3 (black curve for black-only gray) where a colour ink set can
    // print gray with black alone; type 1 elsewhere.
    table.type = design.family == InkFamily::SixInks ? 3 : 1;
    table.densityLow = static_cast<int16_t>(design.dotClass);
    table.densityHigh = kFullInkDensity;
    for (int16_t& level : table.levels) level = kDotLevels;
    if (design.family != InkFamily::Black) {
        // Modest ink-balance corrections for the vivid colour mode: trim a
        // dominant ink by a few percent, and on glossy media lift saturation.
        const uint8_t dominant[3] = {6, 8, 4};
        const int8_t pair[3] = {3, 3, 2};
        const int8_t shift[3] = {0, 4, -4};
        for (int i = 0; i < 3; ++i) {
            table.dominantTrim[i] = dominant[i];
            table.pairTrim[i] = pair[i];
            table.pairShift[i] = shift[i];
        }
        table.saturationBoost = static_cast<int8_t>(design.glossy ? 5 : 0);
    }
    SampleTable(EvenAxis(design.points), channels, ModelNodes(design.family, design.glossy), &table);
    if (design.grayOverride) {
        table.kind = kGrayOverrideKind;
        const InkModel neutral = NeutralGrayModel();
        table.grayOverride.clear();
        for (uint8_t level : table.axis) {
            uint8_t node[6] = {};
            const Cmyk inks = CmykFromRgb(neutral, level, level, level);
            if (design.family == InkFamily::SixInks) {
                SixInksFromCmyk(inks, node);
            } else if (design.family == InkFamily::FourInks) {
                node[0] = static_cast<uint8_t>(inks.c);
                node[1] = static_cast<uint8_t>(inks.m);
                node[2] = static_cast<uint8_t>(inks.y);
                node[3] = static_cast<uint8_t>(inks.k);
            } else {
                node[0] = BlackOnlyGray(level);
            }
            table.grayOverride.insert(table.grayOverride.end(), node, node + channels);
        }
    }
    return table;
}

}  // namespace sontra52::tools

#include "generate/model_tables.h"

#include <array>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "colour/gamut_mapping.h"
#include "colour/printer_inversion.h"
#include "generate/printer_model.h"

namespace sontra52::tools {
namespace {

constexpr uint8_t kGrayOverrideKind = 50;
constexpr int16_t kFullInkDensity = 100;
constexpr int16_t kDotLevels = 2;  // one-bit dots: two output levels per ink
// The neutral gray override: black from the first step.
constexpr double kOverrideBlackStart = 0.0;

// One inversion per printer and medium: the tables of the three dot-size
// classes and both methods share it (the chain prints a covered area alike
// in each; only how the bytes are written differs).
const Inversion& CachedInversion(int planes, bool glossy, double blackStart) {
    static std::map<std::tuple<int, bool, double>, Inversion> cache;
    const auto key = std::make_tuple(planes, glossy, blackStart);
    auto found = cache.find(key);
    if (found == cache.end()) {
        found = cache.emplace(key, PrepareInversion(DesignOfPrinter(planes, glossy), blackStart)).first;
    }
    return found->second;
}

// The colour inks' gamut and sRGB's, once per printer.
const GamutMapping& CachedMapping(const Inversion& inversion) {
    static std::map<const Inversion*, GamutMapping> cache;
    auto found = cache.find(&inversion);
    if (found == cache.end()) found = cache.emplace(&inversion, PrepareGamutMapping(inversion)).first;
    return found->second;
}

// The inverted amounts of every node of the 17-point grid, once per printer:
// colours beyond the gamut's knee are rendered perceptually first (black
// alone has no gamut to map into).
InkAmounts CachedAmounts(const Inversion& inversion, int r, int g, int b) {
    static std::map<std::pair<const Inversion*, int>, InkAmounts> cache;
    const auto key = std::make_pair(&inversion, (r << 16) | (g << 8) | b);
    auto found = cache.find(key);
    if (found == cache.end()) {
        const uint8_t rgb[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        const Lab wanted = WantedColour(rgb, inversion.blackY);
        const Lab rendered = inversion.design.planes > 1 ? MapIntoGamut(CachedMapping(inversion), wanted) : wanted;
        found = cache.emplace(key, InvertColour(inversion, rendered, nullptr)).first;
    }
    return found->second;
}

// Black alone for a gray level, onto the black ink's own black: what a gray
// source prints in every ink set (the gray column and the one-ink tables).
uint8_t BlackOnlyNode(int level) {
    const Inversion& black = CachedInversion(1, false, kBlackStart);
    uint8_t node = 0;
    AmountsToNode(black.design, CachedAmounts(black, level, level, level), &node);
    return node;
}

// The black-only node of every level with the measured corrections of the
// aim (L* per axis node, linear between them).
std::array<uint8_t, 256> CorrectedBlackNodes(const std::vector<uint8_t>& axis, const std::vector<Lab>& aim) {
    std::array<uint8_t, 256> nodes{};
    const Inversion& black = CachedInversion(1, false, kBlackStart);
    size_t j = 1;
    for (int level = 0; level < 256; ++level) {
        while (j + 1 < axis.size() && axis[j] < level) ++j;
        const double t = static_cast<double>(level - axis[j - 1]) / (axis[j] - axis[j - 1]);
        const uint8_t rgb[3] = {static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level)};
        Lab target = WantedColour(rgb, black.blackY);
        target.l += aim[j - 1].l + t * (aim[j].l - aim[j - 1].l);
        AmountsToNode(black.design, InvertColour(black, target, nullptr), &nodes[static_cast<size_t>(level)]);
    }
    return nodes;
}

// The index of level on the axis, or -1 when it is no node.
int AxisIndex(const std::vector<uint8_t>& axis, int level) {
    for (size_t j = 0; j < axis.size(); ++j) {
        if (axis[j] == level) return static_cast<int>(j);
    }
    return -1;
}

// The two-level engine prints only the eight corners of a four-ink table:
// they are the printer's own paper white, primaries, secondaries and black.
bool FourInkCorner(const Inversion& inversion, int r, int g, int b, uint8_t* out) {
    const auto corner = [](int v) { return v == 0 || v == 255; };
    if (!corner(r) || !corner(g) || !corner(b)) return false;
    if (r == 0 && g == 0 && b == 0) {
        AmountsToNode(inversion.design, inversion.black, out);
        return true;
    }
    out[0] = static_cast<uint8_t>(255 - r);
    out[1] = static_cast<uint8_t>(255 - g);
    out[2] = static_cast<uint8_t>(255 - b);
    out[3] = 0;
    return true;
}

// The model's nodes with the gray nodes aimed by the measured corrections.
NodeFunction AimedGrayNodes(const ModelTableDesign& design, const std::vector<uint8_t>& axis, NodeFunction model) {
    if (design.family == InkFamily::Black) {
        const auto black = std::make_shared<std::array<uint8_t, 256>>(CorrectedBlackNodes(axis, design.grayAim));
        return [black](int r, int g, int b, uint8_t* out) {
            out[0] = (*black)[static_cast<size_t>((77 * r + 150 * g + 29 * b + 128) >> 8)];
        };
    }
    if (design.family == InkFamily::FourInks) return model;  // two-level modes print only the corners
    const Inversion* inversion = &CachedInversion(static_cast<int>(design.family), design.glossy, kBlackStart);
    return [inversion, design, axis, model](int r, int g, int b, uint8_t* out) {
        const int j = r == g && g == b ? AxisIndex(axis, r) : -1;
        if (j < 0) {
            model(r, g, b, out);
            return;
        }
        const uint8_t rgb[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        const Lab wanted = WantedColour(rgb, inversion->blackY);
        const Lab& aim = design.grayAim[static_cast<size_t>(j)];
        const Lab target{wanted.l + aim.l, wanted.a + aim.a, wanted.b + aim.b};
        AmountsToNode(inversion->design, InvertColour(*inversion, target, nullptr), out, design.diffusion,
                      design.dotClass);
    };
}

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

NodeFunction ModelNodes(InkFamily family, bool glossy, bool diffusion, int dotClass) {
    switch (family) {
        case InkFamily::Black:
            return [](int r, int g, int b, uint8_t* out) {
                // A gray mode prints the luminance of colour input.
                out[0] = BlackOnlyNode((77 * r + 150 * g + 29 * b + 128) >> 8);
            };
        case InkFamily::FourInks: {
            const Inversion* inversion = &CachedInversion(4, glossy, kBlackStart);
            return [inversion](int r, int g, int b, uint8_t* out) {
                if (FourInkCorner(*inversion, r, g, b, out)) return;
                AmountsToNode(inversion->design, CachedAmounts(*inversion, r, g, b), out);
            };
        }
        case InkFamily::SixInks:
            break;
    }
    const Inversion* inversion = &CachedInversion(6, glossy, kBlackStart);
    return [inversion, diffusion, dotClass](int r, int g, int b, uint8_t* out) {
        AmountsToNode(inversion->design, CachedAmounts(*inversion, r, g, b), out, diffusion, dotClass);
    };
}

ColorTable BuildModelTable(const ModelTableDesign& design) {
    ColorTable table;
    const int channels = static_cast<int>(design.family);
    // Type 1: the gray column replaces the gray axis for gray sources, with no
    // black curve on top (the gray column is already measured through the
    // chain, dot gain included).
    table.type = 1;
    table.densityLow = static_cast<int16_t>(design.dotClass);
    table.densityHigh = kFullInkDensity;
    // Four-ink tables serve two-level dithering, which prints only their
    // corners: no ink-balance corrections, so the corners stay the printer's
    // own solids.
    for (int16_t& level : table.levels) level = kDotLevels;
    if (design.family == InkFamily::SixInks) {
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
    const std::vector<uint8_t> axis = EvenAxis(design.points);
    NodeFunction nodes = ModelNodes(design.family, design.glossy, design.diffusion, design.dotClass);
    if (design.grayAim.size() == axis.size()) nodes = AimedGrayNodes(design, axis, std::move(nodes));
    SampleTable(axis, channels, nodes, &table);
    for (size_t j = 0; j < table.axis.size(); ++j) table.grayColumn[j] = BlackOnlyNode(table.axis[j]);
    // A gray source prints the gray column in a black-only mode.
    if (design.family == InkFamily::Black) {
        for (size_t j = 0; j < table.axis.size(); ++j) table.grayColumn[j] = GrayNode(table, static_cast<int>(j))[0];
    }
    if (design.grayOverride && design.family != InkFamily::Black) {
        table.kind = kGrayOverrideKind;
        const Inversion& neutral = CachedInversion(channels, design.glossy, kOverrideBlackStart);
        table.grayOverride.clear();
        for (uint8_t level : table.axis) {
            uint8_t node[6] = {};
            AmountsToNode(neutral.design, CachedAmounts(neutral, level, level, level), node, design.diffusion,
                          design.dotClass);
            table.grayOverride.insert(table.grayOverride.end(), node, node + channels);
        }
    }
    return table;
}

}  // namespace sontra52::tools

#include "generate/model_tables.h"

#include <map>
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
constexpr double kDefaultBlackStart = 0.25;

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
    const Inversion& black = CachedInversion(1, false, kDefaultBlackStart);
    uint8_t node = 0;
    AmountsToNode(black.design, CachedAmounts(black, level, level, level), &node);
    return node;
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
            const Inversion* inversion = &CachedInversion(4, glossy, kDefaultBlackStart);
            return [inversion](int r, int g, int b, uint8_t* out) {
                if (FourInkCorner(*inversion, r, g, b, out)) return;
                AmountsToNode(inversion->design, CachedAmounts(*inversion, r, g, b), out);
            };
        }
        case InkFamily::SixInks:
            break;
    }
    const Inversion* inversion = &CachedInversion(6, glossy, kDefaultBlackStart);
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
    SampleTable(EvenAxis(design.points), channels,
                ModelNodes(design.family, design.glossy, design.diffusion, design.dotClass), &table);
    for (size_t j = 0; j < table.axis.size(); ++j) table.grayColumn[j] = BlackOnlyNode(table.axis[j]);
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

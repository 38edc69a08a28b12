// Colour tables from CMYK output ICC profiles (through LittleCMS), and a
// CMYK profile of the printer model so the same route can be taken without
// a vendor profile.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/color_table_block.h"

namespace sontra52::tools {

struct IccTableOptions {
    int points = 17;         // grid points per axis, 2..32
    bool lightInks = false;  // six channels: cyan and magenta split into dark and light
    int dotClass = 350;      // densityLow: 250, 350 or 500
    int intent = 0;          // LittleCMS's: 0 perceptual, 1 relative, 2 saturation, 3 absolute colorimetric
    bool blackPointCompensation = false;
    std::vector<uint8_t> inputProfile;  // the RGB space of the table's input; empty for sRGB
    // Per table channel, the dot share each byte gives on the print mode the
    // table is for (see colour/dot_shares.h); the table then holds the
    // bytes whose dot shares are the profile's ink amounts. Empty: the
    // amounts are written as bytes directly.
    std::vector<std::array<double, 256>> response;
    // The mode diffuses error: the library rebalances each node's dark and
    // light inks within bounds (dark + black <= 255 among them; where that
    // would strip dark ink, black is traded for the colour inks instead), and
    // a light ink's error takes in its dark partner, so light dots fill up
    // to (light + dark) / 254 of the cells, less those of dark dots.
    bool errorDiffusion = false;
};

// One unit of dark ink stands for three of light.
inline constexpr double kLightInkStrength = 1.0 / 3.0;

// The dot share of table channel `channel` at a (fractional) byte: through
// options.response, or byte / 255 without one.
double ShareOfByte(const IccTableOptions& options, int channel, double byte);

// Dot shares of every channel of a node as printed (bytes after the
// library's rebalancing), light inks as the engine couples them.
void SharesOfNode(const IccTableOptions& options, int channels, const double* bytes, double* shares);

// CMYK amounts from dot shares in table channel order, light inks folded in.
void CmykOfChannels(const double* shares, int channels, double cmyk[4]);

// The input space (sRGB or options.inputProfile) to the profile's CMYK with
// the chosen intent at every node; for six channels cyan and magenta are
// split into dark and light ink by SplitPair of colour/ink_split.h.
bool BuildTableFromProfile(const std::vector<uint8_t>& profile, const IccTableOptions& options, ColorTable* table,
                           std::string* error);

// The smallest byte whose share (0..1) reaches `share` in a monotone curve,
// or the byte below when that one lies nearer.
uint8_t ByteForShare(const std::array<double, 256>& curve, double share);

// An ICC v4 CMYK output profile (Lab PCS) of the printer model: BToA0 samples
// the model through sRGB, AToB0 a simple subtractive forward model. The
// header date is fixed, so the same options give the same bytes.
bool BuildModelProfile(bool glossy, std::vector<uint8_t>* profile, std::string* error);

}  // namespace sontra52::tools

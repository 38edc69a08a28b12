/*
 * Works with ICC CMYK profiles through LittleCMS, in two directions. BuildModelProfile samples a
 * printer model into a new profile, one grid from Lab to ink and one back, each filled by a
 * callback. BuildTableFromProfile sends the RGB nodes of a colour table through a profile and
 * turns the ink amounts into table bytes, splitting cyan and magenta into dark and light ink for
 * six channels. ShareOfByte, SharesOfNode and CmykOfChannels lead from bytes back to ink amounts,
 * which lets the table builder predict the colour of a node and choose between candidates.
 */
#include "generate/icc_tables.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "colour/icc_writing.h"
#include "colour/ink_split.h"
#include "generate/model_tables.h"
#include "generate/printer_model.h"
#include "internal/sontra52_light_inks.h"

namespace sontra52::tools {
namespace {

// Three inputs make 33 x 33 x 33 = 35937 samples, while the four inks of AToB0 make 6561 at 9
// points, so the grid with more inputs has to be coarser.
constexpr int kProfileGridPoints = 33;  // BToA0 samples per Lab axis
constexpr int kForwardGridPoints = 9;   // AToB0 samples per ink
constexpr int kBlackTradeSteps = 16;
constexpr double kLightStep = 1.0 / 128;  // light share given back per step when a pair exceeds its bounds    // black
                                          // traded for colour inks in 16ths, where bounds bite

struct LabToRgb {
    cmsHTRANSFORM transform = nullptr;
    InkModel model;
};

struct RgbToLab {
    cmsHTRANSFORM transform = nullptr;
};

// Lab in the v4 16-bit PCS encoding of a pipeline stage.
void DecodeLab(const cmsUInt16Number in[], cmsCIELab* lab) {
    lab->L = in[0] * 100.0 / 65535.0;
    // One unit of a or b is 257 steps, so neutral 0 is stored as 128 x 257 = 32896.
    lab->a = in[1] * 255.0 / 65535.0 - 128.0;
    lab->b = in[2] * 255.0 / 65535.0 - 128.0;
}

cmsUInt16Number Encode(double value, double low, double high) {
    const double t = (value - low) / (high - low);
    // Clamping comes before the cast, since converting an out-of-range double to an integer is
    // undefined. With the range -128..127, 0 encodes to 32896, which DecodeLab reads back as 0.
    return static_cast<cmsUInt16Number>(t <= 0 ? 0 : t >= 1 ? 65535 : t * 65535.0 + 0.5);
}

int InverseSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* context = static_cast<const LabToRgb*>(cargo);
    cmsCIELab lab;
    DecodeLab(in, &lab);
    uint8_t rgb[3];
    // The 8-bit output limits the colour to the sRGB gamut, so Lab values outside it get the inks
    // of a colour on its edge.
    cmsDoTransform(context->transform, &lab, rgb, 1);
    const Cmyk inks = CmykFromRgb(context->model, rgb[0], rgb[1], rgb[2]);
    const int values[4] = {inks.c, inks.m, inks.y, inks.k};
    // The factor 257 takes 0..255 onto the full 16-bit range exactly: 255 x 257 = 65535.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<cmsUInt16Number>(values[i] * 257);
    return 1;
}

// Ink to colour: each ink takes away its complement, black takes all.
int ForwardSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* context = static_cast<const RgbToLab*>(cargo);
    const double k = in[3] / 65535.0;
    uint8_t rgb[3];
    // Full cyan without black gives 0, 255, 255; full black gives 0, 0, 0 whatever the other inks
    // are.
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(255.0 * (1 - in[i] / 65535.0) * (1 - k) + 0.5);
    cmsCIELab lab;
    cmsDoTransform(context->transform, rgb, &lab, 1);
    out[0] = Encode(lab.L, 0, 100);
    out[1] = Encode(lab.a, -128, 127);
    out[2] = Encode(lab.b, -128, 127);
    return 1;
}

}  // namespace

// Handles start out null and are released at one common exit, so a step that fails only clears ok
// and the later steps are skipped.
bool BuildModelProfile(bool glossy, std::vector<uint8_t>* bytes, std::string* error) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    LabToRgb inverse;
    RgbToLab forward;
    inverse.model = glossy ? GlossyModel() : PlainPaperModel();
    bool ok = lab != nullptr && srgb != nullptr && profile != nullptr;
    if (ok) {
        // Relative colorimetric maps Lab white 100, 0, 0 to RGB 255, 255, 255, so the model is
        // asked for the inks of pure white there.
        inverse.transform = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        forward.transform = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        ok = inverse.transform != nullptr && forward.transform != nullptr;
    }
    if (ok) {
        cmsSetProfileVersion(profile, 4.3);
        cmsSetDeviceClass(profile, cmsSigOutputClass);
        cmsSetColorSpace(profile, cmsSigCmykData);
        cmsSetPCS(profile, cmsSigLabData);
        cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
        ok = WriteProfileText(profile, cmsSigProfileDescriptionTag,
                              glossy ? "Sontra52 printer model, glossy" : "Sontra52 printer model, plain paper") &&
             WriteProfileText(profile, cmsSigCopyrightTag, "No copyright, use freely") &&
             cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ()) &&
             AddGridTag(profile, cmsSigBToA0Tag, kProfileGridPoints, 3, 4, InverseSampler, &inverse) &&
             AddGridTag(profile, cmsSigAToB0Tag, kForwardGridPoints, 4, 3, ForwardSampler, &forward);
    }
    ok = ok && SaveProfile(profile, bytes);
    if (!ok) *error = "LittleCMS could not build the profile";
    if (inverse.transform != nullptr) cmsDeleteTransform(inverse.transform);
    if (forward.transform != nullptr) cmsDeleteTransform(forward.transform);
    if (profile != nullptr) cmsCloseProfile(profile);
    if (srgb != nullptr) cmsCloseProfile(srgb);
    if (lab != nullptr) cmsCloseProfile(lab);
    return ok;
}

// Share of the paper that a byte stands for, from 0 to 1. Fractional bytes interpolate between
// neighbours: 100.25 takes three quarters of entry 100 and one quarter of entry 101.
double ShareOfByte(const IccTableOptions& options, int channel, double byte) {
    if (options.response.empty()) return std::clamp(byte, 0.0, 255.0) / 255.0;
    const auto& curve = options.response[channel];
    // Stopping at 254 keeps low + 1 inside the curve; byte 255 then gives t = 1 and reads entry
    // 255 alone.
    const int low = std::clamp(static_cast<int>(byte), 0, 254);
    const double t = std::clamp(byte - low, 0.0, 1.0);
    return curve[low] * (1 - t) + curve[low + 1] * t;
}

// Under error diffusion a light byte has no share of its own: dark and light bytes together, over
// 254, give the share of the pair. With no response curve, dark 51 is 0.2 and light 76 makes (76 +
// 51) / 254 = 0.5, leaving 0.3 for light.
void SharesOfNode(const IccTableOptions& options, int channels, const double* bytes, double* shares) {
    for (int c = 0; c < channels; ++c) shares[c] = ShareOfByte(options, c, bytes[c]);
    if (channels != 6 || !options.errorDiffusion) return;
    for (int pair = 0; pair < 2; ++pair) {
        const double dark = shares[2 * pair];
        const double light = bytes[2 * pair + 1];
        // A light byte of 0 means no light ink. Without this case, the gap between dark / 254 and
        // the dark share could show up as light ink that is not there.
        shares[2 * pair + 1] = light <= 0 ? 0 : std::clamp((light + bytes[2 * pair]) / 254 - dark, 0.0, 1 - dark);
    }
}

// Folds six channels into four: a light ink counts as kLightInkStrength of its dark ink, and the
// sum is capped at full coverage.
void CmykOfChannels(const double* shares, int channels, double cmyk[4]) {
    if (channels == 4) {
        std::copy(shares, shares + 4, cmyk);
        return;
    }
    cmyk[0] = std::min(1.0, shares[0] + kLightInkStrength * shares[1]);
    cmyk[1] = std::min(1.0, shares[2] + kLightInkStrength * shares[3]);
    cmyk[2] = shares[4];
    cmyk[3] = shares[5];
}

namespace {

// The light byte that, beside dark byte `dark` of channel darkChannel, gives
// the light share wanted under error diffusion.
int LightByteBesideDark(const IccTableOptions& options, int darkChannel, int dark, double light) {
    if (light <= 0) return 0;
    const double darkShare = ShareOfByte(options, darkChannel, dark);
    // Inverse of the pair formula in SharesOfNode: dark byte 51, share 0.2, with light 0.3 gives
    // 127 - 51 = 76. The dark byte must be settled first, because the result depends on it.
    return static_cast<int>(std::clamp(std::lround(254 * (darkShare + light)) - dark, 0L, 255L));
}

}  // namespace

// Every failure returns before SampleTable runs, so the caller's table is left untouched, and
// handles opened up to that point are released on the way out.
bool BuildTableFromProfile(const std::vector<uint8_t>& bytes, const IccTableOptions& options, ColorTable* table,
                           std::string* error) {
    if (options.points < 2 || options.points > kMaxTablePoints) {
        *error = "points must lie in 2..32";
        return false;
    }
    const int channels = options.lightInks ? 6 : 4;
    // An empty response means bytes proportional to ink; otherwise there must be one curve per
    // channel, since byteOf and ShareOfByte index it by channel.
    if (!options.response.empty() && options.response.size() != static_cast<size_t>(channels)) {
        *error = "the print mode's table has " + std::to_string(options.response.size()) + " channels, not " +
                 std::to_string(channels);
        return false;
    }
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr) {
        *error = "not an ICC profile LittleCMS can read";
        return false;
    }
    if (cmsGetColorSpace(profile) != cmsSigCmykData) {
        cmsCloseProfile(profile);
        *error = "the profile's colour space is not CMYK";
        return false;
    }
    cmsHPROFILE input = options.inputProfile.empty()
                            ? cmsCreate_sRGBProfile()
                            : cmsOpenProfileFromMem(options.inputProfile.data(),
                                                    static_cast<cmsUInt32Number>(options.inputProfile.size()));
    if (input == nullptr || cmsGetColorSpace(input) != cmsSigRgbData) {
        if (input != nullptr) cmsCloseProfile(input);
        cmsCloseProfile(profile);
        *error = "the input profile is not an RGB ICC profile LittleCMS can read";
        return false;
    }
    const cmsUInt32Number flags = options.blackPointCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
    cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_16, profile, TYPE_CMYK_16,
                                                 static_cast<cmsUInt32Number>(options.intent), flags);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // The profile's ink-to-Lab direction, used by labOf to predict printed colours. LittleCMS
    // takes CMYK doubles as percentages, which is why labOf multiplies by 100.
    cmsHTRANSFORM toLab =
        cmsCreateTransform(profile, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // A LittleCMS transform does not need its profiles once it is created, so they can be closed
    // before the result is checked.
    cmsCloseProfile(lab);
    cmsCloseProfile(input);
    cmsCloseProfile(profile);
    if (transform == nullptr || toLab == nullptr) {
        if (transform != nullptr) cmsDeleteTransform(transform);
        if (toLab != nullptr) cmsDeleteTransform(toLab);
        *error = "LittleCMS cannot transform into this profile with the chosen intent";
        return false;
    }
    // Amount (0..1) of table channel c as a byte: through the mode's
    // response when there is one.
    auto byteOf = [&](int c, double amount) {
        if (!options.response.empty()) return ByteForShare(options.response[c], amount);
        return static_cast<uint8_t>(std::lround(std::clamp(amount, 0.0, 1.0) * 255));
    };
    auto nodeOf = [&](const double amount[4], uint8_t* out) {
        if (channels == 4) {
            for (int i = 0; i < 4; ++i) out[i] = byteOf(i, amount[i]);
            return;
        }
        out[4] = byteOf(4, amount[2]);
        out[5] = byteOf(5, amount[3]);
        // Black is encoded before the pairs because their bounds are tested against its byte, not
        // its amount.
        const int k = out[5];
        double dark = 0;
        double light = 0;
        for (int pair = 0; pair < 2; ++pair) {
            // Only error diffusion bounds a pair by black: the dither
            // engines stack dark ink over black where both are asked for.
            const InkPair split = SplitPair(255 * amount[pair], options.errorDiffusion ? 255 * amount[3] : 0);
            dark = split.dark / 255;
            light = split.light / 255;
            // Within the error-diffusion bounds the engine leaves the pair as
            // it is: take light ink back, the same amount as dark, until the
            // pair fits.
            for (;;) {
                // The test runs on rounded bytes, because those are what the engine sees. Bytes
                // 100 dark, 60 black and 100 light add up to 260, above 254, so light is reduced.
                // Each pass lowers light by 1/128, and the loop ends at the latest when it reaches
                // 0.
                const int d = byteOf(2 * pair, dark);
                const int l = options.errorDiffusion ? LightByteBesideDark(options, 2 * pair, d, light)
                                                     : byteOf(2 * pair + 1, light);
                out[2 * pair] = static_cast<uint8_t>(d);
                out[2 * pair + 1] = static_cast<uint8_t>(l);
                if (!options.errorDiffusion || light <= 0 || dark >= 1 ||
                    (l + k + d <= 254 && l + 2 * (d + k) <= 511)) {
                    break;
                }
                light = std::max(0.0, light - kLightStep);
                // Dark is derived afresh from the full amount, so dark plus the weighted light
                // still add up to the ink wanted and nothing drifts over many passes.
                dark = std::min(1.0, std::clamp(amount[pair], 0.0, 1.0) - kLightInkStrength * light);
            }
        }
    };
    auto labOf = [&](const double amount[4]) {
        const double percent[4] = {100 * amount[0], 100 * amount[1], 100 * amount[2], 100 * amount[3]};
        cmsCIELab value;
        cmsDoTransform(toLab, percent, &value, 1);
        return value;
    };
    SampleTable(
        EvenAxis(options.points), channels,
        [&](int r, int g, int b, uint8_t* out) {
            const cmsUInt16Number rgb[3] = {static_cast<cmsUInt16Number>(r * 257),
                                            static_cast<cmsUInt16Number>(g * 257),
                                            static_cast<cmsUInt16Number>(b * 257)};
            cmsUInt16Number cmyk[4];
            cmsDoTransform(transform, rgb, cmyk, 1);
            double amount[4];
            for (int i = 0; i < 4; ++i) amount[i] = cmyk[i] / 65535.0;
            nodeOf(amount, out);
            if (channels != 6 || !options.errorDiffusion) return;
            uint8_t printed[6];
            std::copy(out, out + 6, printed);
            SeparateLightInks(printed);
            // A node that separation leaves unchanged prints as asked and needs no search.
            if (std::equal(out, out + 6, printed)) return;
            // The engine would strip dark ink under black (dark + black is
            // bounded): trade black for the three colour inks, as much as
            // brings the printed colour nearest to the profile's.
            const cmsCIELab wanted = labOf(amount);
            double best = 1e9;
            // Step 0 trades nothing, so the plain node is a candidate too, and the strict
            // comparison below keeps the smaller trade on a tie. With black at 0.8, step 4 moves
            // 0.2 to each colour ink and leaves 0.6; step 16 removes black altogether.
            for (int step = 0; step <= kBlackTradeSteps; ++step) {
                const double traded = amount[3] * step / kBlackTradeSteps;
                const double candidate[4] = {std::min(1.0, amount[0] + traded), std::min(1.0, amount[1] + traded),
                                             std::min(1.0, amount[2] + traded), amount[3] - traded};
                uint8_t node[6];
                nodeOf(candidate, node);
                uint8_t separated[6];
                std::copy(node, node + 6, separated);
                SeparateLightInks(separated);
                double printedBytes[6];
                std::copy(separated, separated + 6, printedBytes);
                double shares[6];
                // The candidate is judged by its separated bytes, taken back to shares, CMYK and
                // Lab, so the comparison is with what would be printed.
                SharesOfNode(options, 6, printedBytes, shares);
                double result[4];
                CmykOfChannels(shares, 6, result);
                const cmsCIELab got = labOf(result);
                const double delta = cmsCIE2000DeltaE(&wanted, &got, 1, 1, 1);
                if (delta < best) {
                    best = delta;
                    // The node is stored as it was before separation, since the engine applies
                    // that step itself.
                    std::copy(node, node + 6, out);
                }
            }
        },
        table);
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(transform);
    table->kind = 0;
    table->type = channels == 6 ? 3 : 1;
    table->densityLow = static_cast<int16_t>(options.dotClass);
    table->densityHigh = 100;
    for (int16_t& level : table->levels) level = 2;
    return true;
}

// Nearest byte for a share, the inverse of ShareOfByte. The binary search needs a curve that never
// falls. With 0.20 at byte 10 and 0.24 at byte 11, share 0.21 gives 10. A tie goes to the higher
// byte, and a share above the whole curve gives 255.
uint8_t ByteForShare(const std::array<double, 256>& curve, double share) {
    const auto above = std::lower_bound(curve.begin(), curve.end(), share);
    if (above == curve.end()) return 255;
    const int b = static_cast<int>(above - curve.begin());
    if (b > 0 && share - curve[b - 1] < *above - share) return static_cast<uint8_t>(b - 1);
    return static_cast<uint8_t>(b);
}

}  // namespace sontra52::tools

#include "generate/icc_tables.h"

#include <lcms2.h>

#include <cstring>

#include "colour/icc_writing.h"
#include "generate/model_tables.h"
#include "generate/printer_model.h"

namespace sontra52::tools {
namespace {

constexpr int kProfileGridPoints = 33;  // BToA0 samples per Lab axis
constexpr int kForwardGridPoints = 9;   // AToB0 samples per ink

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
    lab->a = in[1] * 255.0 / 65535.0 - 128.0;
    lab->b = in[2] * 255.0 / 65535.0 - 128.0;
}

cmsUInt16Number Encode(double value, double low, double high) {
    const double t = (value - low) / (high - low);
    return static_cast<cmsUInt16Number>(t <= 0 ? 0 : t >= 1 ? 65535 : t * 65535.0 + 0.5);
}

int InverseSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* context = static_cast<const LabToRgb*>(cargo);
    cmsCIELab lab;
    DecodeLab(in, &lab);
    uint8_t rgb[3];
    cmsDoTransform(context->transform, &lab, rgb, 1);
    const Cmyk inks = CmykFromRgb(context->model, rgb[0], rgb[1], rgb[2]);
    const int values[4] = {inks.c, inks.m, inks.y, inks.k};
    for (int i = 0; i < 4; ++i) out[i] = static_cast<cmsUInt16Number>(values[i] * 257);
    return 1;
}

// Ink to colour: each ink takes away its complement, black takes all.
int ForwardSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* context = static_cast<const RgbToLab*>(cargo);
    const double k = in[3] / 65535.0;
    uint8_t rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(255.0 * (1 - in[i] / 65535.0) * (1 - k) + 0.5);
    cmsCIELab lab;
    cmsDoTransform(context->transform, rgb, &lab, 1);
    out[0] = Encode(lab.L, 0, 100);
    out[1] = Encode(lab.a, -128, 127);
    out[2] = Encode(lab.b, -128, 127);
    return 1;
}

}  // namespace

bool BuildModelProfile(bool glossy, std::vector<uint8_t>* bytes, std::string* error) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    LabToRgb inverse;
    RgbToLab forward;
    inverse.model = glossy ? GlossyModel() : PlainPaperModel();
    bool ok = lab != nullptr && srgb != nullptr && profile != nullptr;
    if (ok) {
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

bool BuildTableFromProfile(const std::vector<uint8_t>& bytes, const IccTableOptions& options, ColorTable* table,
                           std::string* error) {
    if (options.points < 2 || options.points > kMaxTablePoints) {
        *error = "points must lie in 2..32";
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
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_8, profile, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(profile);
    if (transform == nullptr) {
        *error = "LittleCMS cannot transform sRGB into this profile with the perceptual intent";
        return false;
    }
    const int channels = options.lightInks ? 6 : 4;
    SampleTable(
        EvenAxis(options.points), channels,
        [&](int r, int g, int b, uint8_t* out) {
            const uint8_t rgb[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
            uint8_t cmyk[4];
            cmsDoTransform(transform, rgb, cmyk, 1);
            if (channels == 4) {
                std::memcpy(out, cmyk, 4);
            } else {
                SixInksFromCmyk({cmyk[0], cmyk[1], cmyk[2], cmyk[3]}, out);
            }
        },
        table);
    cmsDeleteTransform(transform);
    table->kind = 0;
    table->type = channels == 6 ? 3 : 1;
    table->densityLow = static_cast<int16_t>(options.dotClass);
    table->densityHigh = 100;
    for (int16_t& level : table->levels) level = 2;
    return true;
}

}  // namespace sontra52::tools

/*
 * Brings the pixels of an image to sRGB, or to gray on the sRGB curve, through a LittleCMS
 * transform. ConvertToSrgb takes the user's profile if there is one, else the embedded one, checks
 * that it fits the image, then overwrites the pixels slice by slice. Trouble with a user profile
 * is an error, while trouble with an embedded one becomes a warning and the pixels stay
 * unconverted. CheckInputProfile applies the same readability and colour space tests without an
 * image.
 */
#include "image/input_profile.h"

#include <lcms2.h>

#include <algorithm>

namespace sontra52::tools {
namespace {

// Profiles and transforms closed on every path.
struct Handles {
    cmsHPROFILE source = nullptr;
    cmsHPROFILE target = nullptr;
    cmsHTRANSFORM transform = nullptr;
    // Runs on every return from ConvertToSrgb, so members not reached yet are still null and are
    // skipped.
    ~Handles() {
        if (transform != nullptr) cmsDeleteTransform(transform);
        if (target != nullptr) cmsCloseProfile(target);
        if (source != nullptr) cmsCloseProfile(source);
    }
};

// Gray with the sRGB tone curve and white point: what a gray pixel means when
// it is printed as the RGB triple (v, v, v).
cmsHPROFILE CreateSrgbGray() {
    // Gamma, a, b, c, d of LittleCMS's parametric type 4: (a * x + b) ^ gamma from d upward and c
    // * x below it. The two pieces meet at x = 0.04045 with a value near 0.0031.
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    if (curve == nullptr) return nullptr;
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile keeps its own copy of the curve, so this one is freed whether or not the profile
    // was created.
    cmsFreeToneCurve(curve);
    return profile;
}

// ToRgb carries over neither the 16-bit samples nor the profile. The samples are therefore tripled
// beforehand and put back afterwards, in step with the new pixels.
void ExpandToRgb(Image* image) {
    std::vector<uint16_t> wide;
    if (!image->wideSamples.empty()) {
        wide.reserve(image->wideSamples.size() * 3);
        for (uint16_t v : image->wideSamples) wide.insert(wide.end(), {v, v, v});
    }
    *image = ToRgb(*image);
    image->wideSamples = std::move(wide);
}

void Forget(Image* image) {
    image->iccProfile.clear();
    image->iccProblem.clear();
    image->wideSamples.clear();
}

}  // namespace

// Knows nothing of the image: a gray profile passes here, yet ConvertToSrgb still refuses it for
// an RGB image.
bool CheckInputProfile(const std::vector<uint8_t>& given, std::string* error) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(given.data(), static_cast<cmsUInt32Number>(given.size()));
    if (profile == nullptr) {
        *error = "the input profile is not an ICC profile LittleCMS can read";
        return false;
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    cmsCloseProfile(profile);
    if (space != cmsSigRgbData && space != cmsSigGrayData) {
        *error = "the input profile is neither RGB nor gray";
        return false;
    }
    return true;
}

bool ConvertToSrgb(Image* image, const std::vector<uint8_t>& given, std::string* warning, std::string* error) {
    const bool userProfile = !given.empty();
    const std::vector<uint8_t>& bytes = userProfile ? given : image->iccProfile;
    // An embedded profile that cannot serve: print as sRGB and say so.
    auto ignore = [&](const std::string& why) {
        *warning = why + "; printing it as sRGB";
        // Runs after the warning is built, because the reason may quote iccProblem, which this
        // clears. Returning true lets the caller go on with the unconverted pixels.
        Forget(image);
        return true;
    };
    auto refuse = [&](const std::string& why) {
        *error = why;
        return false;
    };
    if (bytes.empty()) {
        // Reached only without a user profile, so a given profile makes a damaged embedded one
        // irrelevant and no warning appears.
        if (!image->iccProblem.empty())
            return ignore("the embedded ICC profile is damaged (" + image->iccProblem + ")");
        Forget(image);
        return true;
    }
    Handles h;
    h.source = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (h.source == nullptr) {
        return userProfile ? refuse("the input profile is not an ICC profile LittleCMS can read")
                           : ignore("the embedded ICC profile is damaged");
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(h.source);
    if (space != cmsSigRgbData && space != cmsSigGrayData) {
        return userProfile ? refuse("the input profile is neither RGB nor gray")
                           : ignore("the embedded ICC profile is neither RGB nor gray");
    }
    if (space == cmsSigGrayData && image->channels == 3) {
        return userProfile ? refuse("the input profile is for gray images, the image is RGB")
                           : ignore("the embedded ICC profile is for gray images, the image is RGB");
    }
    // An RGB profile needs three components, so a gray v enters as (v, v, v). This has to follow
    // the opening of h.source, since it empties the embedded profile that bytes may refer to, and
    // precede gray and wide, which describe the expanded image.
    if (space == cmsSigRgbData && image->channels == 1) ExpandToRgb(image);
    const bool gray = image->channels == 1;
    const bool wide = !image->wideSamples.empty();
    h.target = gray ? CreateSrgbGray() : cmsCreate_sRGBProfile();
    const cmsUInt32Number in = gray ? (wide ? TYPE_GRAY_16 : TYPE_GRAY_8) : (wide ? TYPE_RGB_16 : TYPE_RGB_8);
    const cmsUInt32Number out = gray ? TYPE_GRAY_8 : TYPE_RGB_8;
    // LittleCMS's optimised 16-bit route interpolates a sampled grid, which
    // errs by up to 10 levels beside the sRGB gamut boundary; the direct
    // route is exact (and about 4 million pixels a second). The optimised
    // 8-bit route stays within one level.
    const cmsUInt32Number flags = cmsFLAGS_BLACKPOINTCOMPENSATION | (wide ? cmsFLAGS_NOOPTIMIZE : 0);
    // A target that could not be created leaves the transform null, so both failures end in the
    // check below.
    if (h.target != nullptr) {
        h.transform = cmsCreateTransform(h.source, in, h.target, out, INTENT_RELATIVE_COLORIMETRIC, flags);
    }
    if (h.transform == nullptr) {
        return userProfile ? refuse("LittleCMS cannot convert from the input profile")
                           : ignore("LittleCMS cannot convert from the embedded ICC profile");
    }
    const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    // In slices, so the pixel count of one call stays well inside 32 bits.
    constexpr size_t kSlice = size_t{1} << 20;
    const size_t channels = static_cast<size_t>(image->channels);
    for (size_t at = 0; at < count; at += kSlice) {
        // The last slice may be shorter. The largest image allowed, 1 << 27 pixels, takes 128
        // slices.
        const auto n = static_cast<cmsUInt32Number>(std::min(kSlice, count - at));
        // Offsets count samples, not bytes, so the same at * channels fits both buffers. An 8-bit
        // source is converted in place, which works because input and output pixels have the same
        // size.
        const void* source = wide ? static_cast<const void*>(image->wideSamples.data() + at * channels)
                                  : static_cast<const void*>(image->pixels.data() + at * channels);
        cmsDoTransform(h.transform, source, image->pixels.data() + at * channels, n);
    }
    // The profile no longer describes the pixels; if it stayed, a second call would convert them
    // again.
    Forget(image);
    return true;
}

}  // namespace sontra52::tools

// Profiles made with LittleCMS at test time, colour measurement of proofs
// (patch means in CIELAB, CIEDE2000) and running the command.
#pragma once

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/reference_charts.h"
#include "command_fixtures.h"
#include "image/image.h"
#include "image_fixtures.h"

namespace sontra52::tools::testing {

// Takes over the profile and closes it whether or not saving worked, so the caller must not use
// the handle afterwards. The first save call has no buffer and only reports the size; the second
// writes. A null profile gives an empty vector.
inline std::vector<uint8_t> SaveProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    std::vector<uint8_t> bytes;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile != nullptr) cmsCloseProfile(profile);
    return bytes;
}

// Adobe RGB (1998) primaries, D65, gamma 2.2: a wider space than sRGB.
inline cmsHPROFILE CreateWideRgb() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve serves all three channels, so it is freed only once; the profile holds its own
    // copy.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return profile;
}

// The caller must close the returned profile, or pass it to SaveProfile or Convert, which do. At
// gamma 2.2 a sample of 0.5 stands for about 0.218 of the white's luminance.
inline cmsHPROFILE CreateGammaGray(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return profile;
}

// Converts packed samples between two profiles (which it closes).
template <typename In, typename Out>
std::vector<Out> Convert(cmsHPROFILE from, cmsUInt32Number inFormat, cmsHPROFILE to, cmsUInt32Number outFormat,
                         const std::vector<In>& samples, int channels, cmsUInt32Number flags = 0) {
    cmsHTRANSFORM t = cmsCreateTransform(from, inFormat, to, outFormat, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | flags);
    // Sized like the input, so both formats must have the same number of channels: 12 samples at 3
    // channels are 4 pixels in and 4 out. If no transform could be made, the zeros stay.
    std::vector<Out> out(samples.size());
    if (t != nullptr)
        cmsDoTransform(t, samples.data(), out.data(), static_cast<cmsUInt32Number>(samples.size() / channels));
    if (t != nullptr) cmsDeleteTransform(t);
    // Both are closed here, so from and to must be separate handles even when they describe the
    // same colour space.
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return out;
}

// An image of flat square patches, `columns` to a row, each `size` pixels.
inline Image PatchChart(const std::vector<Rgb8>& patches, int columns, int size) {
    Image image;
    // Rounds up so that a part-filled last row counts: 7 patches in 4 columns give (7 + 3) / 4 = 2
    // rows.
    const int rows = static_cast<int>((patches.size() + columns - 1) / columns);
    image.width = columns * size;
    image.height = rows * size;
    image.channels = 3;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 3, 255);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const size_t p = static_cast<size_t>(y / size) * columns + x / size;
            // Places after the last patch keep the white of the initial fill.
            if (p >= patches.size()) continue;
            for (int c = 0; c < 3; ++c)
                image.pixels[(static_cast<size_t>(y) * image.width + x) * 3 + c] = patches[p][c];
        }
    }
    return image;
}

// The sRGB curve and, below it, its inverse, both for values in 0..1. The two limits belong
// together: 0.04045 / 12.92 is about 0.0031308, so each value returns through the matching branch.
inline double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
inline double LinearToSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// CIELAB (D50, as LittleCMS's PCS) of an sRGB colour given in 0..1.
inline cmsCIELab LabOfSrgb(const double rgb[3]) {
    // Profiles and transform are built anew on each call, which suits one colour per patch but
    // would be slow per pixel.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCIELab out{};
    cmsDoTransform(t, rgb, &out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return out;
}

// The mean colour of each patch of a proof of PatchChart(.., columns, ..):
// the inner half of every patch, averaged in linear light.
inline std::vector<cmsCIELab> ProofPatches(const Image& proof, size_t count, int columns) {
    std::vector<cmsCIELab> labs;
    const int rows = static_cast<int>((count + columns - 1) / columns);
    // Kept fractional, since the proof's size need not divide evenly by the patches. At width 100
    // and 4 columns w is 25; patch 1 starts at x0 = 31.25 and is read from pixel 32 to 42, clear
    // of its neighbours. count must be the chart's full patch count, because the row height
    // follows from it.
    const double w = static_cast<double>(proof.width) / columns;
    const double h = static_cast<double>(proof.height) / rows;
    for (size_t p = 0; p < count; ++p) {
        const double x0 = (static_cast<double>(p % columns) + 0.25) * w;
        const double y0 = (static_cast<double>(p / columns) + 0.25) * h;
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = static_cast<int>(std::ceil(y0)); y < static_cast<int>(y0 + h / 2); ++y) {
            for (int x = static_cast<int>(std::ceil(x0)); x < static_cast<int>(x0 + w / 2); ++x, ++n) {
                const uint8_t* px = proof.pixels.data() + (static_cast<size_t>(y) * proof.width + x) * proof.channels;
                // A proof without three channels is read as gray, its first channel standing for
                // all three. Averaging the coded values instead would be too dark: half black and
                // half white is 0.5 in linear light, which codes to about 0.735.
                for (int c = 0; c < 3; ++c) sum[c] += SrgbToLinear(px[proof.channels == 3 ? c : 0] / 255.0);
            }
        }
        double rgb[3];
        // A patch too small to hold a sampled pixel comes out black instead of dividing by zero.
        for (int c = 0; c < 3; ++c) rgb[c] = LinearToSrgb(sum[c] / std::max(n, 1));
        labs.push_back(LabOfSrgb(rgb));
    }
    return labs;
}

inline double DeltaE00(const cmsCIELab& a, const cmsCIELab& b) { return cmsCIE2000DeltaE(&a, &b, 1, 1, 1); }

// Pairs the colours by index, so b must be at least as long as a. An empty a gives 0, which looks
// like a perfect match, so callers should check the count as well.
inline double MeanDeltaE00(const std::vector<cmsCIELab>& a, const std::vector<cmsCIELab>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += DeltaE00(a[i], b[i]);
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// The sontra52 command with args, its output and status.
inline CommandRun RunSontra52(const ScratchDir& dir, const std::string& args) {
    const std::string out = dir.File("stdout.txt");
    const std::string err = dir.File("stderr.txt");
    CommandRun run = RunCommandLine(std::string(SONTRA52_COMMAND) + " " + args, out, err);
    run.out = ReadText(out);
    // Removed once read, so the directory is left with what the command itself wrote. The names
    // are fixed, so runs in one directory must follow each other.
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

// Copies by the string's length, so embedded NULs are kept and no terminator is added.
inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace sontra52::tools::testing

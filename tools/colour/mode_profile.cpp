/*
 * Turns a measured RGB grid into CGATS texts and an ICC profile. The measurement is filled first;
 * the formatters, the interpolation and the profile builder then only read it. The profile samples
 * it both ways: the forward grid copies measured nodes, while the inverse grid searches for the
 * RGB whose interpolated colour lies nearest each Lab node. The samplers receive the measurement
 * through LittleCMS's cargo pointer, and patches and measured must keep the same order.
 */
#include "colour/mode_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "colour/icc_writing.h"

namespace sontra52::tools {
namespace {

// Each inverse grid takes 33 x 33 x 33 = 35937 searches, and the profile builder samples it twice,
// for BToA0 and BToA1.
constexpr int kInverseGridPoints = 33;
constexpr int kInverseIterations = 12;

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

std::string Header(const char* kind, const char* descriptor, const std::string& extra) {
    return std::string(kind) + "\n\nDESCRIPTOR \"" + descriptor + "\"\nORIGINATOR \"sontra52 profile\"\n" + extra;
}

// The field count must match the columns: the id and three RGB values make 4, three Lab values
// more make 7.
std::string Table(const ModeMeasurement& m, bool withLab) {
    std::string text = std::string("\nNUMBER_OF_FIELDS ") + (withLab ? "7" : "4") +
                       "\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B" + (withLab ? " LAB_L LAB_A LAB_B" : "") +
                       "\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " + std::to_string(m.patches.size()) + "\nBEGIN_DATA\n";
    for (size_t i = 0; i < m.patches.size(); ++i) {
        text += std::to_string(i + 1);
        // Device bytes go out in percent: 128 becomes 50.1961.
        for (uint8_t v : m.patches[i].rgb) text += " " + Number(v * 100.0 / 255);
        if (withLab)
            text += " " + Number(m.measured[i].l) + " " + Number(m.measured[i].a) + " " + Number(m.measured[i].b);
        text += "\n";
    }
    return text + "END_DATA\n";
}

// Flat index with blue fastest: with 5 steps, node (1, 2, 3) is (1 * 5 + 2) * 5 + 3 = 38. Each
// index must lie in 0..steps - 1.
const Lab& At(const ModeMeasurement& m, int r, int g, int b) {
    return m.measured[(static_cast<size_t>(r) * m.steps + g) * m.steps + b];
}

int ForwardSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* m = static_cast<const ModeMeasurement*>(cargo);
    int index[3];
    // The tag's grid has as many points as the measurement, so an input needs only rounding to its
    // node: with 5 steps, 16384 gives (65536 + 32767) / 65535 = 1.
    for (int i = 0; i < 3; ++i) index[i] = (in[i] * (m->steps - 1) + 32767) / 65535;
    const Lab& lab = At(*m, index[0], index[1], index[2]);
    const cmsCIELab pcs{lab.l, lab.a, lab.b};
    cmsFloat2LabEncodedV2(out, &pcs);  // a version 2 profile's lut16 encoding
    return 1;
}

// Squared Lab distance, which orders colours as the distance itself does. The search's stop at
// 1e-6 is therefore a distance of 0.001.
double Distance(const Lab& x, const Lab& y) {
    return (x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b);
}

// The RGB input (0..1) whose print comes nearest the Lab: a start from the
// nearest grid node, then damped Gauss-Newton steps within the cube.
void InvertMeasurement(const ModeMeasurement& m, const Lab& target, double rgb[3]) {
    // Scanning all nodes first keeps the local search from starting in a far part of the cube; on
    // a tie the earlier node stays.
    size_t best = 0;
    for (size_t i = 1; i < m.measured.size(); ++i) {
        if (Distance(m.measured[i], target) < Distance(m.measured[best], target)) best = i;
    }
    for (int k = 0; k < 3; ++k) rgb[k] = m.patches[best].rgb[k] / 255.0;
    double error = Distance(InterpolateMeasurement(m, rgb), target);
    for (int iteration = 0; iteration < kInverseIterations && error > 1e-6; ++iteration) {
        const Lab now = InterpolateMeasurement(m, rgb);
        double j[3][3];
        for (int c = 0; c < 3; ++c) {
            double probe[3] = {rgb[0], rgb[1], rgb[2]};
            // Near the upper face the probe steps inward: the interpolation clamps its input, so a
            // step past 1 would flatten the derivative.
            const double h = probe[c] < 0.999 ? 1e-3 : -1e-3;
            probe[c] += h;
            const Lab moved = InterpolateMeasurement(m, probe);
            j[0][c] = (moved.l - now.l) / h;
            j[1][c] = (moved.a - now.a) / h;
            j[2][c] = (moved.b - now.b) / h;
        }
        const double r[3] = {target.l - now.l, target.a - now.a, target.b - now.b};
        // Normal equations, damped: a flat direction at the cube's faces does
        // not throw the step out.
        double a[3][3];
        double v[3];
        for (int p = 0; p < 3; ++p) {
            for (int q = 0; q < 3; ++q) a[p][q] = j[0][p] * j[0][q] + j[1][p] * j[1][q] + j[2][p] * j[2][q];
            // The relative part follows the channel's slope; the constant keeps the diagonal above
            // zero even when a channel changes nothing.
            a[p][p] += 1e-3 * a[p][p] + 1e-6;
            v[p] = j[0][p] * r[0] + j[1][p] * r[1] + j[2][p] * r[2];
        }
        // Cramer's rule on the damped 3 x 3 system.
        const auto det = [](const double m3[3][3]) {
            return m3[0][0] * (m3[1][1] * m3[2][2] - m3[1][2] * m3[2][1]) -
                   m3[0][1] * (m3[1][0] * m3[2][2] - m3[1][2] * m3[2][0]) +
                   m3[0][2] * (m3[1][0] * m3[2][1] - m3[1][1] * m3[2][0]);
        };
        const double d = det(a);
        // Without a usable system, the best point found so far is the result.
        if (std::fabs(d) < 1e-18) break;
        double step[3];
        for (int c = 0; c < 3; ++c) {
            double b3[3][3];
            std::memcpy(b3, a, sizeof b3);
            for (int p = 0; p < 3; ++p) b3[p][c] = v[p];
            step[c] = det(b3) / d;
        }
        bool improved = false;
        // Tries the full step, then halves it down to 1/512, ten scales at most. The error is
        // taken at the clamped point, and only a lower one is accepted, so the result is never
        // worse than the starting node.
        for (double scale = 1.0; scale > 1e-3 && !improved; scale *= 0.5) {
            double next[3];
            for (int c = 0; c < 3; ++c) next[c] = std::clamp(rgb[c] + scale * step[c], 0.0, 1.0);
            const double e = Distance(InterpolateMeasurement(m, next), target);
            if (e < error) {
                std::copy(next, next + 3, rgb);
                error = e;
                improved = true;
            }
        }
        // The next round would compute the same step from the same point.
        if (!improved) break;
    }
}

int InverseSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* m = static_cast<const ModeMeasurement*>(cargo);
    cmsCIELab pcs;
    // The PCS is the input here, in the same version 2 encoding that the forward sampler writes.
    cmsLabEncoded2FloatV2(&pcs, in);
    double rgb[3];
    InvertMeasurement(*m, {pcs.L, pcs.a, pcs.b}, rgb);
    for (int c = 0; c < 3; ++c) out[c] = static_cast<cmsUInt16Number>(std::lround(rgb[c] * 65535));
    return 1;
}

}  // namespace

bool MeasureMode(const Pack& pack, const PrintModeChoice& mode, int steps, ModeMeasurement* measurement,
                 std::string* error) {
    measurement->steps = steps;
    // Steps and patches are replaced even when the measurement then fails.
    measurement->patches = RgbGrid(steps);
    return MeasureChartInMode(pack, mode, measurement->patches, &measurement->measured, error);
}

std::string FormatTargetFile(const ModeMeasurement& m) {
    return Header("CTI1", "Argyll Calibration Target chart information 1",
                  "KEYWORD \"COLOR_REP\"\nCOLOR_REP \"RGB\"\n") +
           Table(m, false);
}

// The description goes between quotes as it stands, so it must not contain a double quote.
std::string FormatMeasurementFile(const ModeMeasurement& m, const std::string& description) {
    return Header("CTI3", "Argyll Calibration Target chart information 3",
                  "KEYWORD \"DEVICE_CLASS\"\nDEVICE_CLASS \"OUTPUT\"\nKEYWORD \"COLOR_REP\"\nCOLOR_REP \"RGB_LAB\"\n"
                  "KEYWORD \"NOTE\"\nNOTE \"" +
                      description + " on the sontra52 virtual printer\"\n") +
           Table(m, true);
}

Lab InterpolateMeasurement(const ModeMeasurement& m, const double rgb[3]) {
    int low[3];
    double f[3];
    for (int c = 0; c < 3; ++c) {
        const double at = std::clamp(rgb[c], 0.0, 1.0) * (m.steps - 1);
        // At an input of 1 the lower node is held one short of the last, so the upper one still
        // exists: with 5 steps, low is 3 and f is 1. This needs at least 2 steps.
        low[c] = std::min(static_cast<int>(at), m.steps - 2);
        f[c] = at - low[c];
    }
    Lab sum;
    // The bits of corner choose the lower or upper node, red in bit 2, green in bit 1, blue in bit
    // 0. The eight weights sum to 1.
    for (int corner = 0; corner < 8; ++corner) {
        double w = 1;
        int index[3];
        for (int c = 0; c < 3; ++c) {
            const int up = (corner >> (2 - c)) & 1;
            index[c] = low[c] + up;
            w *= up ? f[c] : 1 - f[c];
        }
        const Lab& lab = At(m, index[0], index[1], index[2]);
        sum.l += w * lab.l;
        sum.a += w * lab.a;
        sum.b += w * lab.b;
    }
    return sum;
}

bool BuildModeProfile(const ModeMeasurement& measurement, const std::string& description, std::vector<uint8_t>* bytes,
                      std::string* error) {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    bool ok = profile != nullptr;
    if (ok) {
        // Version 2: what most soft-proofing tools (ArgyllCMS among them)
        // read; the grids go out as lut16 tags.
        cmsSetProfileVersion(profile, 2.4);
        cmsSetDeviceClass(profile, cmsSigOutputClass);
        cmsSetColorSpace(profile, cmsSigRgbData);
        cmsSetPCS(profile, cmsSigLabData);
        cmsSetHeaderRenderingIntent(profile, INTENT_RELATIVE_COLORIMETRIC);
        // The cast only fits the sampler's void pointer; both samplers read the measurement as
        // const.
        auto* cargo = const_cast<ModeMeasurement*>(&measurement);
        ok = WriteProfileText(profile, cmsSigProfileDescriptionTag, "Sontra52 " + description) &&
             WriteProfileText(profile, cmsSigCopyrightTag, "No copyright, use freely") &&
             cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ()) &&
             AddGridTag(profile, cmsSigAToB0Tag, measurement.steps, 3, 3, ForwardSampler, cargo) &&
             AddGridTag(profile, cmsSigBToA0Tag, kInverseGridPoints, 3, 3, InverseSampler, cargo) &&
             // The same grids serve the colorimetric intent, which some
             // tools look for by its own tags.
             AddGridTag(profile, cmsSigAToB1Tag, measurement.steps, 3, 3, ForwardSampler, cargo) &&
             AddGridTag(profile, cmsSigBToA1Tag, kInverseGridPoints, 3, 3, InverseSampler, cargo);
    }
    // The caller's bytes are touched only once every tag has been written.
    ok = ok && SaveProfile(profile, bytes);
    if (!ok) *error = "LittleCMS could not build the profile";
    // Closed on success and failure alike, since the saved bytes do not depend on the handle.
    if (profile != nullptr) cmsCloseProfile(profile);
    return ok;
}

}  // namespace sontra52::tools

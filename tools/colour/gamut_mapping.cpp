#include "colour/gamut_mapping.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace sontra52::tools {
namespace {

constexpr int kL = GamutBoundary::kLightSteps;
constexpr int kH = GamutBoundary::kHueSteps;
constexpr double kHueStep = 2 * std::numbers::pi / kH;

// Points per edge of a sampled cube face, and levels of black under the
// colour-ink faces: dense enough that every boundary node sees samples.
constexpr int kFaceSteps = 33;

// Where the soft compression starts, as a share of the printer's reach
// along the ray: inside it colours print as wanted.
constexpr double kKnee = 0.85;
// Chroma from which a ray starts at its full anchor: nearer the gray axis
// rays stay level, so near-neutral colours keep their lightness.
constexpr double kAnchorChroma = 40;
// Share of the way the source's cusp lightness moves onto the printer's.
constexpr double kCuspLightness = 0.5;
// Ray marching: step in CIELAB units, bisection steps at the crossing.
constexpr double kMarchStep = 0.5;
constexpr double kMarchLength = 200;
constexpr int kBisections = 16;

double Hue(double a, double b) {
    const double h = std::atan2(b, a);
    return h < 0 ? h + 2 * std::numbers::pi : h;
}

// The gamut's surface as a mesh: the two-dimensional faces of the ink cube
// (two inks at a bound, two free; three of them for a three-channel
// source), each a grid of kFaceSteps x kFaceSteps prints in CIELAB.
using Face = std::vector<Lab>;

std::vector<Face> CubeFaces(int inks, const std::function<Lab(const double*)>& colour) {
    std::vector<Face> faces;
    for (int free0 = 0; free0 < inks; ++free0) {
        for (int free1 = free0 + 1; free1 < inks; ++free1) {
            const int fixedCount = inks - 2;
            for (int corner = 0; corner < (1 << fixedCount); ++corner) {
                Face face;
                face.reserve(kFaceSteps * kFaceSteps);
                for (int i = 0; i < kFaceSteps; ++i) {
                    for (int j = 0; j < kFaceSteps; ++j) {
                        double p[4] = {};
                        int bit = 0;
                        for (int ink = 0; ink < inks; ++ink) {
                            if (ink == free0) {
                                p[ink] = i / double(kFaceSteps - 1);
                            } else if (ink == free1) {
                                p[ink] = j / double(kFaceSteps - 1);
                            } else {
                                p[ink] = (corner >> bit++) & 1;
                            }
                        }
                        face.push_back(colour(p));
                    }
                }
                faces.push_back(std::move(face));
            }
        }
    }
    return faces;
}

// Largest chroma per (lightness, hue) node where the hue half-planes cut the
// triangles between neighbouring prints of the faces, smoothed with a small
// kernel (the mesh is piecewise flat, its creases would show as bands).
GamutBoundary BoundaryOfFaces(const std::vector<Face>& faces) {
    std::vector<double> best(kL * kH, -1.0);
    double darkest = 100;
    const auto cut = [&](const Lab* v[3]) {
        double hue[3];
        for (int i = 0; i < 3; ++i) {
            darkest = std::min(darkest, v[i]->l);
            if (Chroma(*v[i]) < 0.5) return;
            hue[i] = Hue(v[i]->a, v[i]->b);
        }
        // Unwrapped around the first vertex; a triangle around the gray axis
        // is left to its neighbours.
        double low = hue[0];
        double high = hue[0];
        for (int i = 1; i < 3; ++i) {
            double d = hue[i] - hue[0];
            if (d > std::numbers::pi) d -= 2 * std::numbers::pi;
            if (d < -std::numbers::pi) d += 2 * std::numbers::pi;
            low = std::min(low, hue[0] + d);
            high = std::max(high, hue[0] + d);
        }
        if (high - low > std::numbers::pi / 2) return;
        for (int node = static_cast<int>(std::ceil(low / kHueStep)); node * kHueStep <= high; ++node) {
            const double angle = node * kHueStep;
            const double ca = std::cos(angle);
            const double sa = std::sin(angle);
            double side[3];
            for (int i = 0; i < 3; ++i) side[i] = -v[i]->a * sa + v[i]->b * ca;
            double ls[2];
            double cs[2];
            int found = 0;
            for (int e = 0; e < 3 && found < 2; ++e) {
                const int f = (e + 1) % 3;
                if ((side[e] < 0) == (side[f] < 0) && side[e] != 0) continue;
                const double t = side[e] == side[f] ? 0 : side[e] / (side[e] - side[f]);
                ls[found] = v[e]->l + t * (v[f]->l - v[e]->l);
                cs[found] = (v[e]->a + t * (v[f]->a - v[e]->a)) * ca + (v[e]->b + t * (v[f]->b - v[e]->b)) * sa;
                ++found;
            }
            if (found < 2) continue;
            if (ls[0] > ls[1]) {
                std::swap(ls[0], ls[1]);
                std::swap(cs[0], cs[1]);
            }
            const int h = ((node % kH) + kH) % kH;
            for (int l = std::max(0, static_cast<int>(std::ceil(ls[0]))); l <= ls[1] && l < kL; ++l) {
                const double t = ls[1] > ls[0] ? (l - ls[0]) / (ls[1] - ls[0]) : 0;
                double& cell = best[l * kH + h];
                cell = std::max(cell, cs[0] + t * (cs[1] - cs[0]));
            }
        }
    };
    for (const Face& face : faces) {
        for (int i = 0; i + 1 < kFaceSteps; ++i) {
            for (int j = 0; j + 1 < kFaceSteps; ++j) {
                const Lab* p00 = &face[i * kFaceSteps + j];
                const Lab* p01 = p00 + 1;
                const Lab* p10 = p00 + kFaceSteps;
                const Lab* p11 = p10 + 1;
                const Lab* first[3] = {p00, p01, p11};
                const Lab* second[3] = {p00, p11, p10};
                cut(first);
                cut(second);
            }
        }
    }
    // A node no triangle crosses takes its value along lightness from the
    // nearest nodes that have one.
    const int first = static_cast<int>(std::ceil(darkest));
    std::vector<double> filled(kL * kH, 0.0);
    for (int h = 0; h < kH; ++h) {
        for (int l = first; l < kL; ++l) {
            if (best[l * kH + h] >= 0) {
                filled[l * kH + h] = best[l * kH + h];
                continue;
            }
            int below = l - 1;
            while (below >= first && best[below * kH + h] < 0) --below;
            int above = l + 1;
            while (above < kL && best[above * kH + h] < 0) ++above;
            const double lowC = below >= first ? best[below * kH + h] : 0;
            const double highC = above < kL ? best[above * kH + h] : 0;
            filled[l * kH + h] = lowC + (l - below) * (highC - lowC) / (above - below);
        }
    }
    GamutBoundary boundary;
    boundary.darkest = darkest;
    // [1 2 1] across lightness, [1 2 3 2 1] around the hue circle.
    static constexpr double kLight[3] = {1, 2, 1};
    static constexpr double kHue[5] = {1, 2, 3, 2, 1};
    boundary.chroma.assign(kL * kH, 0.0);
    for (int l = first; l < kL; ++l) {
        for (int h = 0; h < kH; ++h) {
            double sum = 0;
            double weight = 0;
            for (int dl = -1; dl <= 1; ++dl) {
                const int ll = l + dl;
                if (ll < first || ll >= kL) continue;
                for (int dh = -2; dh <= 2; ++dh) {
                    const double w = kLight[dl + 1] * kHue[dh + 2];
                    sum += w * filled[ll * kH + (h + dh + kH) % kH];
                    weight += w;
                }
            }
            boundary.chroma[l * kH + h] = sum / weight;
        }
    }
    return boundary;
}

bool Inside(const GamutBoundary& boundary, double l, double c, double hue) {
    if (l < boundary.darkest || l > 100) return false;
    return c <= boundary.ChromaAt(l, hue);
}

// Distance from the anchor (on the gray axis) along a direction in the hue
// plane to where the ray leaves the gamut.
double Reach(const GamutBoundary& boundary, double anchor, double dirL, double dirC, double hue) {
    double t = 0;
    while (t < kMarchLength && Inside(boundary, anchor + (t + kMarchStep) * dirL, (t + kMarchStep) * dirC, hue)) {
        t += kMarchStep;
    }
    double low = t;
    double high = t + kMarchStep;
    for (int i = 0; i < kBisections; ++i) {
        const double mid = (low + high) / 2;
        (Inside(boundary, anchor + mid * dirL, mid * dirC, hue) ? low : high) = mid;
    }
    return low;
}

struct Cusp {
    double l = 50, c = 0;
};

Cusp CuspAt(const GamutBoundary& boundary, double hue) {
    Cusp cusp;
    for (int l = 0; l < kL; ++l) {
        const double c = boundary.ChromaAt(l, hue);
        if (c > cusp.c) cusp = {double(l), c};
    }
    return cusp;
}

}  // namespace

double GamutBoundary::ChromaAt(double lightness, double hueRadians) const {
    if (lightness < darkest || lightness > 100) return 0;
    const double lf = std::min(lightness, 100.0 - 1e-9);
    const int l = static_cast<int>(lf);
    const double tl = lf - l;
    double hf = hueRadians / kHueStep;
    hf -= kH * std::floor(hf / kH);
    const int h = static_cast<int>(hf) % kH;
    const int h1 = (h + 1) % kH;
    const double th = hf - std::floor(hf);
    const double low = chroma[l * kH + h] * (1 - th) + chroma[l * kH + h1] * th;
    const double high = chroma[(l + 1) * kH + h] * (1 - th) + chroma[(l + 1) * kH + h1] * th;
    return low * (1 - tl) + high * tl;
}

GamutBoundary PrinterBoundary(const Inversion& inversion) {
    const PrinterDesign& design = inversion.design;
    const double fullBlack = inversion.black.k;
    return BoundaryOfFaces(CubeFaces(4, [&](const double* p) {
        return AmountsColour(design, WithinLimits(design, {p[0], p[1], p[2], p[3] * fullBlack}));
    }));
}

GamutBoundary SourceBoundary(double blackY) {
    return BoundaryOfFaces(CubeFaces(3, [&](const double* p) {
        const LinearRgb linear{SrgbToLinear(p[0]), SrgbToLinear(p[1]), SrgbToLinear(p[2])};
        return LabFromXyz(CompensateBlack(XyzFromLinear(linear), blackY));
    }));
}

GamutMapping PrepareGamutMapping(const Inversion& inversion) {
    return {PrinterBoundary(inversion), SourceBoundary(inversion.blackY)};
}

Lab MapIntoGamut(const GamutMapping& mapping, const Lab& wanted) {
    const double chroma = Chroma(wanted);
    if (chroma < 1e-6) return wanted;
    const double hue = Hue(wanted.a, wanted.b);
    const Cusp printerCusp = CuspAt(mapping.printer, hue);
    const Cusp sourceCusp = CuspAt(mapping.source, hue);
    // Lightness first, for colours lighter than the source's cusp: that cusp
    // moves onto the printer's and white stays, in proportion to how far the
    // colour lies beyond the knee toward the source's edge (colours well
    // inside keep their lightness). Darker colours keep theirs: below its
    // cusp the printer's gamut is thin, and the rays toward the cusp lift
    // them as far as they need.
    const double black = mapping.printer.darkest;
    // Lightness first, for colours lighter than the printer's cusp: the
    // source's cusp moves most of the way down onto the printer's (the
    // printer's saturated colours lie darker), white stays, and so does
    // everything darker than the printer's cusp, so lightness keeps falling
    // along a ramp toward black. How much a colour moves grows with how far
    // it lies beyond the knee toward the source's edge: colours well inside
    // keep their lightness.
    double moved = wanted.l;
    const double lowered = sourceCusp.l - kCuspLightness * (sourceCusp.l - printerCusp.l);
    if (sourceCusp.l > printerCusp.l && wanted.l > printerCusp.l) {
        moved = wanted.l <= sourceCusp.l
                    ? printerCusp.l +
                          (wanted.l - printerCusp.l) * (lowered - printerCusp.l) / (sourceCusp.l - printerCusp.l)
                    : 100 - (100 - wanted.l) * (100 - lowered) / std::max(100 - sourceCusp.l, 1e-6);
    }
    const double inner = kKnee * mapping.printer.ChromaAt(wanted.l, hue);
    const double outer = std::max(mapping.source.ChromaAt(wanted.l, hue), inner + 1);
    const double over = std::clamp((chroma - inner) / (outer - inner), 0.0, 1.0);
    const double lightness = wanted.l + over * over * (3 - 2 * over) * (moved - wanted.l);
    // Rays start on the gray axis at the printer's cusp lightness: below
    // the cusp the gamut is thin (a pair beside black carries little), so
    // dark saturated colours trade lightness for colour. Near-neutral
    // colours stay level.
    const double level = std::clamp(chroma / kAnchorChroma, 0.0, 1.0);
    const double weight = level * level * (3 - 2 * level);
    double anchor = lightness + weight * (printerCusp.l - lightness);
    anchor = std::clamp(anchor, black + 1, 99.0);
    const double dl = lightness - anchor;
    const double distance = std::hypot(dl, chroma);
    const double dirL = dl / distance;
    const double dirC = chroma / distance;
    const double printer = Reach(mapping.printer, anchor, dirL, dirC, hue);
    const double source = std::max(Reach(mapping.source, anchor, dirL, dirC, hue), distance);
    const double knee = kKnee * printer;
    Lab out{lightness, chroma * std::cos(hue), chroma * std::sin(hue)};
    if (distance <= knee || source <= printer) return out;
    // 1 - (1 - x)^s rises with slope 1 at the knee (s is the ratio of the
    // two spans) and reaches the printer's edge with the source's.
    const double x = (distance - knee) / (source - knee);
    const double slope = (source - knee) / (printer - knee);
    const double mapped = knee + (printer - knee) * (1 - std::pow(1 - x, slope));
    const double c = mapped * dirC;
    return {anchor + mapped * dirL, c * std::cos(hue), c * std::sin(hue)};
}

}  // namespace sontra52::tools

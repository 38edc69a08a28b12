#include "colour/printer_inversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "colour/ink_split.h"
#include "colour/virtual_printer.h"

namespace sontra52::tools {
namespace {

constexpr int kIterations = 30;
constexpr double kStep = 1e-4;          // for the numeric derivatives
constexpr double kReachedDelta = 0.25;  // dE76 under which a target counts as reached
// Weights of the solve: how much a step of black away from the
// gray-component replacement costs against a unit of Lab error, and the
// penalty per solid over the ink limit.
constexpr double kBlackWeight = 2.0;
constexpr double kLimitWeight = 100.0;
constexpr double kLimitSoftness = 0.01;
// Outside the gamut the clip keeps hue first, then chroma before lightness:
// the printer's saturated colours lie far darker than sRGB's (its cyan
// solid is L* 60, sRGB cyan 91) and far lighter in the shadows, and a
// saturated input kept at its lightness would print nearly gray.
constexpr double kClipLightWeight = 0.3;
constexpr double kClipChromaWeight = 0.6;

constexpr int kUnknowns = 4;   // c, m, y, k
constexpr int kResiduals = 5;  // L, along-chroma, across-chroma (or a, b), black, limit

struct Problem {
    const PrinterDesign* design;
    Lab target;
    double lightWeight = 1;
    double chromaWeight[2] = {1, 1};  // along and across the target's chroma
    double black = 0;                 // the black the replacement asks for
    double blackWeight = kBlackWeight;
    bool freeBlack = true;
};

using Residuals = std::array<double, kResiduals>;

Residuals Residual(const Problem& p, const double x[kUnknowns]) {
    const Lab lab = AmountsColour(*p.design, {x[0], x[1], x[2], x[3]});
    // Chroma directions of the target; a neutral target uses a and b.
    double u[2] = {1, 0};
    const double c = std::hypot(p.target.a, p.target.b);
    if (c > 1e-6) {
        u[0] = p.target.a / c;
        u[1] = p.target.b / c;
    }
    const double da = lab.a - p.target.a;
    const double db = lab.b - p.target.b;
    // Softened at the limit (a width of kLimitSoftness solids), so the solve
    // sees no kink there.
    const double over =
        kLimitSoftness * std::log1p(std::exp((x[0] + x[1] + x[2] + x[3] - p.design->inkLimit) / kLimitSoftness));
    return {(lab.l - p.target.l) * p.lightWeight, (da * u[0] + db * u[1]) * p.chromaWeight[0],
            (-da * u[1] + db * u[0]) * p.chromaWeight[1], (x[3] - p.black) * p.blackWeight, over * kLimitWeight};
}

double ColourError(const Problem& p, const double x[kUnknowns]) {
    const Lab lab = AmountsColour(*p.design, {x[0], x[1], x[2], x[3]});
    return std::sqrt((lab.l - p.target.l) * (lab.l - p.target.l) + (lab.a - p.target.a) * (lab.a - p.target.a) +
                     (lab.b - p.target.b) * (lab.b - p.target.b));
}

double Norm(const Residuals& r) {
    double sum = 0;
    for (double v : r) sum += v * v;
    return std::sqrt(sum);
}

// Solves an n x n system by Gaussian elimination with partial pivoting;
// false when singular.
bool SolveLinear(int n, double a[kUnknowns][kUnknowns], double b[kUnknowns], double x[kUnknowns]) {
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        }
        if (std::fabs(a[pivot][c]) < 1e-12) return false;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = n - 1; c >= 0; --c) {
        double s = b[c];
        for (int k = c + 1; k < n; ++k) s -= a[c][k] * x[k];
        x[c] = s / a[c][c];
    }
    return true;
}

// Damped Gauss-Newton within 0..1 per ink (the forward model caps what a
// pair can carry beside black); black stays put unless freeBlack. An ink at
// its bound that the step would push further out is held there for that
// step (active set), so the others still move.
void Minimise(const Problem& p, double x[kUnknowns]) {
    for (int i = 0; i < kUnknowns; ++i) x[i] = std::clamp(x[i], 0.0, 1.0);
    Residuals r = Residual(p, x);
    double norm = Norm(r);
    for (int iteration = 0; iteration < kIterations && norm > 1e-4; ++iteration) {
        double jacobian[kResiduals][kUnknowns] = {};
        const int unknowns = p.freeBlack ? 4 : 3;
        for (int j = 0; j < unknowns; ++j) {
            double probe[kUnknowns] = {x[0], x[1], x[2], x[3]};
            const double h = probe[j] + kStep <= 1.0 ? kStep : -kStep;
            probe[j] += h;
            const Residuals rp = Residual(p, probe);
            for (int i = 0; i < kResiduals; ++i) jacobian[i][j] = (rp[i] - r[i]) / h;
        }
        bool free[kUnknowns] = {true, true, true, p.freeBlack};
        double step[kUnknowns] = {};
        bool solved = false;
        for (int pass = 0; pass < kUnknowns + 1; ++pass) {
            int index[kUnknowns];
            int n = 0;
            for (int j = 0; j < kUnknowns; ++j) {
                if (free[j]) index[n++] = j;
            }
            if (n == 0) break;
            // Normal equations with a little damping, so a flat direction
            // does not throw the step far.
            double a[kUnknowns][kUnknowns];
            double b[kUnknowns];
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    a[i][j] = 0;
                    for (int k = 0; k < kResiduals; ++k) a[i][j] += jacobian[k][index[i]] * jacobian[k][index[j]];
                }
                a[i][i] += 1e-6 + 1e-3 * a[i][i];
                b[i] = 0;
                for (int k = 0; k < kResiduals; ++k) b[i] -= jacobian[k][index[i]] * r[k];
            }
            double reduced[kUnknowns] = {};
            if (!SolveLinear(n, a, b, reduced)) break;
            std::fill(step, step + kUnknowns, 0.0);
            for (int i = 0; i < n; ++i) step[index[i]] = reduced[i];
            bool held = false;
            for (int j = 0; j < kUnknowns; ++j) {
                if (free[j] && ((x[j] <= 0 && step[j] < 0) || (x[j] >= 1 && step[j] > 0))) {
                    free[j] = false;
                    held = true;
                }
            }
            solved = true;
            if (!held) break;
            solved = false;
        }
        if (!solved) break;
        double scale = 1.0;
        bool improved = false;
        for (int tries = 0; tries < 10 && !improved; ++tries, scale *= 0.5) {
            double next[kUnknowns] = {x[0], x[1], x[2], x[3]};
            for (int i = 0; i < kUnknowns; ++i) next[i] = std::clamp(x[i] + scale * step[i], 0.0, 1.0);
            const Residuals rn = Residual(p, next);
            const double nn = Norm(rn);
            if (nn < norm) {
                std::copy(next, next + kUnknowns, x);
                r = rn;
                norm = nn;
                improved = true;
            }
        }
        if (!improved) break;
    }
}

// Gray-component replacement: black starts where the gray component of the
// colour inks alone passes blackStart and reaches the black point's black at
// kFullBlackAt along a smooth step, so it enters and ends without a kink.
// Linear dot areas darken slowly, so the shadows need black early; full
// black only where the colour inks alone would be full, so the hand-over
// runs over the longest range (gray chroma and error fall a little).
// Black rises early along the step (1 - (1 - t)^2 first): the separation
// bounds leave no neutral of L* 48..54 with middling black, and a gray axis
// that hands over from much black to little black there jumps, which the
// engines print lighter between the two nodes (3.4 dE00). With black early
// the grays stay on much black until L* 57, where little black is reachable
// again without a gap.
constexpr double kFullBlackAt = 1.0;

double BlackFor(const Inversion& inversion, double grayComponent) {
    const double start = inversion.blackStart;
    if (grayComponent <= start) return 0;
    const double linear = std::min(1.0, (grayComponent - start) / (std::max(kFullBlackAt, start + 0.1) - start));
    const double t = 1 - (1 - linear) * (1 - linear);
    return inversion.black.k * t * t * (3 - 2 * t);
}

InkAmounts Stored(const PrinterDesign& design, const double x[kUnknowns]) {
    return WithinLimits(design, {x[0], x[1], x[2], x[3]});
}

}  // namespace

InkAmounts WithinLimits(const PrinterDesign& design, const InkAmounts& amounts) {
    InkAmounts a = amounts;
    if (design.planes == 6) {
        const double cap = MaxPairAmount(a.k * 255) / 255;
        a.c = std::min(a.c, cap);
        a.m = std::min(a.m, cap);
    }
    const double colour = a.c + a.m + a.y;
    if (colour > 0 && colour + a.k > design.inkLimit) {
        const double scale = std::max(0.0, design.inkLimit - a.k) / colour;
        a.c *= scale;
        a.m *= scale;
        a.y *= scale;
    }
    return a;
}

PrinterDesign DesignOfPrinter(int32_t planes, bool glossy) {
    PrinterDesign design;
    design.planes = planes;
    design.inkLimit = (glossy ? 600 : 520) / 255.0;
    return design;
}

LinearRgb PrintedAmounts(const PrinterDesign& design, const InkAmounts& amounts) {
    static const std::vector<Transmittance> inks[3] = {InkTransmittances(1), InkTransmittances(4),
                                                       InkTransmittances(6)};
    const double k = std::clamp(amounts.k, 0.0, 1.0);
    if (design.planes == 1) return PrintedLight(inks[0], &k);
    if (design.planes == 4) {
        const double areas[4] = {std::clamp(amounts.c, 0.0, 1.0), std::clamp(amounts.m, 0.0, 1.0),
                                 std::clamp(amounts.y, 0.0, 1.0), k};
        return PrintedLight(inks[1], areas);
    }
    const InkPair cyan = SplitPair(amounts.c * 255, k * 255);
    const InkPair magenta = SplitPair(amounts.m * 255, k * 255);
    const double areas[6] = {cyan.dark / 255,  magenta.dark / 255, std::clamp(amounts.y, 0.0, 1.0), k,
                             cyan.light / 255, magenta.light / 255};
    return PrintedLight(inks[2], areas);
}

Lab AmountsColour(const PrinterDesign& design, const InkAmounts& amounts) {
    return LabFromLinear(PrintedAmounts(design, amounts));
}

void AmountsToNode(const PrinterDesign& design, const InkAmounts& amounts, uint8_t* node, bool diffusion,
                   int dotClass) {
    const auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v * 255, 0.0, 255.0))); };
    const int k = byte(amounts.k);
    if (design.planes == 1) {
        node[0] = static_cast<uint8_t>(k);
    } else if (design.planes == 4) {
        node[0] = static_cast<uint8_t>(byte(amounts.c));
        node[1] = static_cast<uint8_t>(byte(amounts.m));
        node[2] = static_cast<uint8_t>(byte(amounts.y));
        node[3] = static_cast<uint8_t>(k);
    } else {
        SixInkNode(amounts.c * 255, amounts.m * 255, byte(amounts.y), k, diffusion, dotClass, node);
    }
}

Inversion PrepareInversion(const PrinterDesign& design, double blackStart) {
    Inversion inversion;
    inversion.design = design;
    inversion.blackStart = blackStart;
    if (design.planes == 1) {
        inversion.black = {0, 0, 0, 1};
    } else {
        // The darkest neutral within the ink limit: pulled toward L* 0 with
        // neutrality weighted up and black free, then made neutral at the
        // lightness reached.
        Problem p{&design, {0, 0, 0}};
        p.chromaWeight[0] = p.chromaWeight[1] = 4;
        p.blackWeight = 0;
        double x[kUnknowns] = {0.5, 0.5, 0.5, 1.0};
        Minimise(p, x);
        // Full black is always the darkest black; the solve may stop just
        // short of its bound.
        if (x[3] > 0.99) x[3] = 1.0;
        // Then neutral at the lightness reached, black held where it is.
        p.target = {AmountsColour(design, Stored(design, x)).l, 0, 0};
        p.lightWeight = 0.05;
        p.chromaWeight[0] = p.chromaWeight[1] = 1;
        p.freeBlack = false;
        Minimise(p, x);
        inversion.black = Stored(design, x);
    }
    inversion.blackColour = AmountsColour(design, inversion.black);
    inversion.blackY = XyzFromLab(inversion.blackColour)[1];
    return inversion;
}

Lab WantedColour(const uint8_t rgb[3], double blackY) {
    return LabFromXyz(CompensateBlack(XyzFromLinear(LinearFromSrgbBytes(rgb)), blackY));
}

InkAmounts InvertColour(const Inversion& inversion, const Lab& target, Lab* reached) {
    const PrinterDesign& design = inversion.design;
    InkAmounts amounts;
    if (design.planes == 1) {
        // Black alone: the amount whose lightness is the target's.
        double low = 0;
        double high = 1;
        for (int i = 0; i < 40; ++i) {
            const double mid = (low + high) / 2;
            (AmountsColour(design, {0, 0, 0, mid}).l > target.l ? low : high) = mid;
        }
        amounts.k = (low + high) / 2;
    } else {
        // The colour inks alone give the gray component, and with it the
        // black the replacement asks for; then all four inks are solved,
        // black kept near that unless the colour needs more (deep shadows,
        // where a pair cannot carry much beside black).
        Problem alone{&design, target};
        alone.freeBlack = false;
        double x[kUnknowns] = {0.3, 0.3, 0.3, 0};
        Minimise(alone, x);
        double colourOnly[kUnknowns] = {x[0], x[1], x[2], 0};
        Problem p{&design, target};
        p.black = BlackFor(inversion, std::min({x[0], x[1], x[2]}));
        x[3] = p.black;
        Minimise(p, x);
        // Dark colours may lie beyond what a start from the colour inks alone
        // finds: a second start from the black point, scaled to the target's
        // darkness, and the better of the two is kept.
        if (ColourError(p, x) > kReachedDelta) {
            const double t = std::clamp((100 - target.l) / (100 - inversion.blackColour.l), 0.0, 1.0);
            double y[kUnknowns] = {inversion.black.c * t, inversion.black.m * t, inversion.black.y * t,
                                   inversion.black.k * t};
            Minimise(p, y);
            if (ColourError(p, y) < ColourError(p, x)) std::copy(y, y + kUnknowns, x);
        }
        if (ColourError(p, x) > kReachedDelta && Chroma(target) > 1) {
            // Outside the gamut: keep hue, give up lightness and chroma.
            p.lightWeight = kClipLightWeight;
            p.chromaWeight[0] = kClipChromaWeight;
            p.blackWeight = kBlackWeight * kClipChromaWeight;
            Minimise(p, x);
            // Much black locks cyan and magenta out (a pair cannot carry much
            // beside it): a start from the colour inks alone may reach closer.
            Minimise(p, colourOnly);
            if (Norm(Residual(p, colourOnly)) < Norm(Residual(p, x))) std::copy(colourOnly, colourOnly + kUnknowns, x);
        }
        amounts = Stored(design, x);
    }
    if (reached != nullptr) *reached = AmountsColour(design, amounts);
    return amounts;
}

double DistanceOutside(const Inversion& inversion, const Lab& target) {
    Lab reached;
    InvertColour(inversion, target, &reached);
    const double d = DeltaE2000(target, reached);
    return d < 0.5 ? 0 : d;
}

}  // namespace sontra52::tools

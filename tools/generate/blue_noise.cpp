// Blue-noise ranks: void and cluster with a filter adapted to the level, an
// anchor level relaxed freely, the levels above it relaxed together with it,
// and each level's new dots relaxed before the next is built on them.
//
// A binary pattern is filtered with a toroidal kernel; the "tightest cluster"
// is the dot of highest filtered value, the "largest void" the empty cell of
// lowest. One fixed filter suits one dot spacing only: too narrow in the
// highlights, where dots lie far apart, it leaves their density free to
// wander at low frequencies. So the ranks are built in stages of the dot
// count, 2^(1/4) apart in the share of the minority pixels (dots below half
// the cells, empty cells above), each with a kernel scaled to the minority's
// mean spacing lambda = 1 / sqrt(share) (on paper for unequal resolutions):
//   - anchor: a sixteenth of the cells at seeded random cells, relaxed by
//     moving the tightest cluster into the largest void until the void is the
//     cell just vacated, then by moving every dot to the empty cell nearby
//     that lowers the energy most;
//   - above: per stage, fill the largest void up to the stage's count, relax
//     the new dots by the same local moves (earlier dots stay, so the levels
//     nest), then order them by removing the tightest clusters among them,
//     ranking down from the stage's last rank, and put them back. At twice
//     the anchor's dots, that level and the anchor are relaxed together (a
//     dot moves with its place in both, or hands its place in the anchor to
//     a neighbour), and at four times, those three levels; the stages between
//     are then ranked again. A regular anchor alone would leave its own
//     principal frequency inside the next octave's low band;
//   - below the anchor: remove the tightest clusters stage by stage, each
//     stage with its own kernel, ranking down to 0.
// The kernel is a Gaussian of sigma 0.4 lambda (0.25 lambda for the empty
// cells beyond half), widening to 1.1 lambda from a quarter of the cells to
// half (where the minority pixels touch and a narrow filter makes mazes),
// plus 0.6 times a Gaussian of 1.1 lambda that weighs the dot density over a
// wider area, plus up to a quarter of the cells an Airy pattern cut at the
// principal frequency: its energy is the pattern's power below that
// frequency, which is what the highlights show.
//
// Energies are integers (weights scaled by 2^16), so every machine makes the
// same choices, and below the weights each cell carries a key of a seeded
// random order: no two cells ever tie, and the first dots, whose kernels
// hardly overlap, spread at random rather than in scan order.
#include "generate/blue_noise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "generate/exact_math.h"
#include "pack/resource_blocks.h"

namespace sontra52::tools {
namespace {

// Kernel widths in minority spacings.
constexpr double kNarrowSigma = 0.4;  // up to a quarter of the cells
// Beyond half the cells, as empty cells get scarce, a narrower filter leaves
// them better spread (three quarters: 0.47 against 0.49 at 0.4).
constexpr double kUpperNarrowSigma = 0.25;
constexpr double kMidtoneSigma = 1.1;  // at half the cells
constexpr double kWideSigma = 1.1;     // the density term
constexpr double kWideWeight = 0.6;    // its peak, against the narrow one's 1
// The low-frequency term: an Airy pattern cut at the principal frequency
// 1 / lambda, in a Gaussian window of 2 lambda, weight 1 up to a quarter of
// the cells and gone by 5/16 (in the midtones it makes mazes).
constexpr double kLowWindow = 2.0;
constexpr double kLowFade = 4.0;  // the weight falls by this x the way to the midtone
constexpr double kPi = 3.14159265358979323846;
constexpr double kCutSigmas = 4.9;  // beyond, weights round to 0 at 2^16
constexpr double kWeightScale = 65536.0;
constexpr int kBlockCells = 32;
// The low-band kernels' unit: energies stay far inside 64 bits.
constexpr double kLowBandScale = 1 << 24;
constexpr int kRefinePasses = 4;      // later passes find a few swaps only
constexpr int64_t kEighthWeight = 3;  // against a quarter's 1
constexpr int kRelaxReach = 2;        // vertical dot spacings a dot may move per pass
constexpr int kRelaxPasses = 4;
constexpr int kLevelPasses = 8;   // for levels relaxed together
constexpr int kAnchorShare = 16;  // the anchor holds cells / 16 dots
// Weights of the levels relaxed together: the anchor with twice its dots, and
// the anchor, twice and four times its dots.
constexpr int64_t kPairWeights[] = {1, 1};
constexpr int64_t kChainWeights[] = {2, 3, 2};

// Energies are weight x 2^16 + key, the key a cell's place in the seeded order.
constexpr int kKeyBits = 16;
static_assert(kMatrixCellLimit <= (1 << kKeyBits));

struct Kernel {
    int rx = 0;                    // half-width in dots
    int ry = 0;                    // half-height in dots
    std::vector<int64_t> weights;  // (2 ry + 1) rows of (2 rx + 1), shifted by kKeyBits
    std::vector<int> rowReach;     // per row, the half-width of its non-zero weights; -1 for none
};

// sin and cos by range reduction and Taylor series: + - * / only.
void SinCos(double x, double* sine, double* cosine) {
    const double turn = 2 * kPi;
    const double k = static_cast<double>(static_cast<long long>(x / turn + (x >= 0 ? 0.5 : -0.5)));
    const double r = x - k * turn;
    const double r2 = r * r;
    double term = r;
    double sum = r;
    double cterm = 1;
    double csum = 1;
    for (int n = 1; n < 14; ++n) {
        term = -term * r2 / ((2 * n) * (2 * n + 1));
        sum += term;
        cterm = -cterm * r2 / ((2 * n - 1) * (2 * n));
        csum += cterm;
    }
    *sine = sum;
    *cosine = csum;
}

// The Airy pattern 2 J1(x) / x, 1 at 0: the power series where it converges
// without cancelling away, the asymptotic form beyond.
double Jinc(double x) {
    if (x < 12) {
        const double q = -x * x / 4;
        double term = 0.5;
        double sum = term;
        for (int k = 1; k < 60; ++k) {
            term = term * q / (k * (k + 1.0));
            sum += term;
        }
        return 2 * sum;
    }
    double sine = 0;
    double cosine = 0;
    SinCos(x - 0.75 * kPi, &sine, &cosine);
    const double ix = 1 / x;
    const double p = 1 + ix * ix * (15.0 / 128 - ix * ix * 4725.0 / 32768);
    const double q = ix * (3.0 / 8 - ix * ix * 105.0 / 1024);
    return 2 * std::sqrt(2 / (kPi * x)) * (p * cosine - q * sine) / x;
}

// lambda, the minority spacing, in vertical dot spacings; distances on paper,
// so a dot grid with `aspect` horizontal dots per vertical spacing gets a
// kernel aspect times as wide. The kernel never reaches around the torus onto
// itself.
// `upper` for stages beyond half the cells, whose minority is the empty cells.
Kernel StageKernel(double lambda, int aspect, int width, int height, bool upper) {
    const double narrowest = upper ? kUpperNarrowSigma : kNarrowSigma;
    const double share = 1 / (lambda * lambda * aspect);
    const double toMidtone = std::max(0.0, std::min(1.0, (share - 0.25) / 0.25));
    const double narrow = (narrowest + (kMidtoneSigma - narrowest) * toMidtone) * lambda;
    const double wide = kWideSigma * lambda;
    const double window = kLowWindow * lambda;
    const double low = std::max(0.0, 1 - kLowFade * toMidtone);
    Kernel kernel;
    const int reach = static_cast<int>(kCutSigmas * std::max(std::max(narrow, wide), window)) + 1;
    kernel.ry = std::min(reach, (height - 1) / 2);
    kernel.rx = std::min(reach * aspect, (width - 1) / 2);
    // One quadrant, mirrored: the weights depend on |dx| and |dy| only.
    const int span = 2 * kernel.rx + 1;
    kernel.weights.assign(static_cast<size_t>(span) * (2 * kernel.ry + 1), 0);
    kernel.rowReach.assign(2 * kernel.ry + 1, -1);
    for (int dy = 0; dy <= kernel.ry; ++dy) {
        for (int dx = 0; dx <= kernel.rx; ++dx) {
            const double x = static_cast<double>(dx) / aspect;
            const double d2 = x * x + static_cast<double>(dy * dy);
            double w = ExactExp(-d2 / (2 * narrow * narrow)) + kWideWeight * ExactExp(-d2 / (2 * wide * wide));
            if (low > 0) w += low * Jinc(2 * kPi / lambda * std::sqrt(d2)) * ExactExp(-d2 / (2 * window * window));
            const int64_t weight = static_cast<int64_t>(RoundToInt(kWeightScale * w)) << kKeyBits;
            if (weight == 0) continue;
            for (int row : {kernel.ry - dy, kernel.ry + dy}) {
                kernel.weights[static_cast<size_t>(row) * span + kernel.rx - dx] = weight;
                kernel.weights[static_cast<size_t>(row) * span + kernel.rx + dx] = weight;
                kernel.rowReach[row] = std::max(kernel.rowReach[row], dx);
            }
        }
    }
    return kernel;
}

// Best candidate of one block: index -1 when the block has none.
struct Candidate {
    int64_t energy = 0;
    int32_t index = -1;
};

// The pattern, its filtered energy, and per block of 32 cells the tightest
// movable cluster and the largest void, refreshed only where a toggle changed
// energies so each step costs O(kernel + cells / 32) instead of O(cells).
struct Field {
    int width = 0;
    int height = 0;
    const Kernel* kernel = nullptr;
    std::vector<uint8_t> dots;
    std::vector<uint8_t> movable;  // dots of the current stage
    std::vector<int64_t> keys;
    std::vector<int64_t> energy;
    std::vector<Candidate> clusters;  // highest energy among movable dots
    std::vector<Candidate> voids;     // lowest energy among empty cells
    std::vector<uint8_t> dirty;
    std::vector<int32_t> dirtyList;
};

uint64_t SplitMix64(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A seeded random order of the cells.
std::vector<int64_t> TieKeys(size_t cells, uint64_t* state) {
    std::vector<int64_t> keys(cells);
    for (size_t i = 0; i < cells; ++i) keys[i] = static_cast<int64_t>(i);
    for (size_t i = cells; i > 1; --i) std::swap(keys[i - 1], keys[SplitMix64(state) % i]);
    return keys;
}

void MarkDirty(Field* field, int32_t block) {
    if (!field->dirty[block]) {
        field->dirty[block] = 1;
        field->dirtyList.push_back(block);
    }
}

void MarkDirtyRun(Field* field, int32_t from, int32_t count) {
    for (int32_t b = from / kBlockCells; b <= (from + count - 1) / kBlockCells; ++b) MarkDirty(field, b);
}

// Adds (sign 1) or takes away (-1) the kernel around `cell`; each row's
// non-zero run is one or two contiguous pieces of the row, wrapped.
void AddKernel(Field* field, int32_t cell, int64_t sign, bool markDirty = true) {
    const Kernel& kernel = *field->kernel;
    const int width = field->width;
    const int x = cell % width;
    const int y = cell / width;
    const int span = 2 * kernel.rx + 1;
    for (int dy = -kernel.ry; dy <= kernel.ry; ++dy) {
        const int reach = kernel.rowReach[dy + kernel.ry];
        if (reach < 0) continue;
        const int row = ((y + dy) % field->height + field->height) % field->height;
        const int64_t* weights = kernel.weights.data() + (dy + kernel.ry) * span + kernel.rx - reach;
        int64_t* energy = field->energy.data() + static_cast<size_t>(row) * width;
        const int count = 2 * reach + 1;
        const int start = (x - reach) & (width - 1);
        const int first = std::min(count, width - start);
        for (int i = 0; i < first; ++i) energy[start + i] += sign * weights[i];
        for (int i = first; i < count; ++i) energy[i - first] += sign * weights[i];
        if (markDirty) {
            MarkDirtyRun(field, row * width + start, first);
            if (count > first) MarkDirtyRun(field, row * width, count - first);
        }
    }
}

// Rebuilds every energy from the pattern with another kernel.
// When dots are the majority, from the empty cells: with the kernel never
// overlapping itself, a full pattern has the kernel's sum everywhere.
void SetKernel(Field* field, const Kernel& kernel) {
    field->kernel = &kernel;
    field->energy = field->keys;
    const int32_t cells = static_cast<int32_t>(field->dots.size());
    int32_t dots = 0;
    for (uint8_t d : field->dots) dots += d;
    const bool fromEmpty = 2 * dots > cells;
    if (fromEmpty) {
        int64_t sum = 0;
        for (int64_t w : kernel.weights) sum += w;
        for (int64_t& e : field->energy) e += sum;
    }
    for (int32_t cell = 0; cell < cells; ++cell) {
        if (field->dots[cell] != fromEmpty) AddKernel(field, cell, fromEmpty ? -1 : 1, false);
    }
    for (int32_t b = 0; b < static_cast<int32_t>(field->dirty.size()); ++b) MarkDirty(field, b);
}

Field MakeField(int width, int height, uint64_t* state) {
    Field field;
    field.width = width;
    field.height = height;
    const size_t cells = static_cast<size_t>(width) * height;
    const size_t blocks = (cells + kBlockCells - 1) / kBlockCells;
    field.dots.assign(cells, 0);
    field.movable.assign(cells, 0);
    field.keys = TieKeys(cells, state);
    field.clusters.assign(blocks, {});
    field.voids.assign(blocks, {});
    field.dirty.assign(blocks, 0);
    return field;
}

void Toggle(Field* field, int32_t cell, bool dot) {
    field->dots[cell] = dot ? 1 : 0;
    AddKernel(field, cell, dot ? 1 : -1);
}

// Energies are unique, so the scan order does not matter; sentinels in
// place of branches keep the loop free of unpredictable jumps.
void Refresh(Field* field) {
    constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
    constexpr int64_t kFull = std::numeric_limits<int64_t>::max();
    const int32_t cells = static_cast<int32_t>(field->dots.size());
    for (int32_t block : field->dirtyList) {
        Candidate cluster{kNone, -1};
        Candidate hole{kFull, -1};
        const int32_t end = std::min(cells, (block + 1) * kBlockCells);
        for (int32_t i = block * kBlockCells; i < end; ++i) {
            const int64_t e = field->energy[i];
            const int64_t asCluster = (field->dots[i] & field->movable[i]) ? e : kNone;
            const int64_t asHole = field->dots[i] ? kFull : e;
            if (asCluster > cluster.energy) cluster = {asCluster, i};
            if (asHole < hole.energy) hole = {asHole, i};
        }
        field->clusters[block] = cluster;
        field->voids[block] = hole;
        field->dirty[block] = 0;
    }
    field->dirtyList.clear();
}

int32_t TightestCluster(Field* field) {
    Refresh(field);
    Candidate best;
    for (const Candidate& c : field->clusters) {
        if (c.index >= 0 && (best.index < 0 || c.energy > best.energy)) best = c;
    }
    return best.index;
}

int32_t LargestVoid(Field* field) {
    Refresh(field);
    Candidate best;
    for (const Candidate& c : field->voids) {
        if (c.index >= 0 && (best.index < 0 || c.energy < best.energy)) best = c;
    }
    return best.index;
}

void SetMovable(Field* field, int32_t cell, bool movable) {
    field->movable[cell] = movable ? 1 : 0;
    MarkDirty(field, cell / kBlockCells);
}

int64_t Weight(const Field& field, int32_t a, int32_t b) {
    const Kernel& kernel = *field.kernel;
    int dx = (b % field.width - a % field.width + field.width) % field.width;
    int dy = (b / field.width - a / field.width + field.height) % field.height;
    if (dx > field.width / 2) dx -= field.width;
    if (dy > field.height / 2) dy -= field.height;
    if (dx < -kernel.rx || dx > kernel.rx || dy < -kernel.ry || dy > kernel.ry) return 0;
    return kernel.weights[(dy + kernel.ry) * (2 * kernel.rx + 1) + dx + kernel.rx];
}

// Moves each of the stage's dots to the empty cell nearby that lowers the
// pattern's energy most, pass after pass, until none moves.
void RelaxStage(Field* field, std::vector<int32_t>* stage, int aspect) {
    const int64_t self = Weight(*field, 0, 0);
    for (int pass = 0; pass < kRelaxPasses; ++pass) {
        int32_t moves = 0;
        for (int32_t& p : *stage) {
            const int x = p % field->width;
            const int y = p / field->width;
            int64_t best = 0;
            int32_t target = -1;
            const int64_t leave = field->energy[p] - self;
            for (int dy = -kRelaxReach; dy <= kRelaxReach; ++dy) {
                const int row = ((y + dy) % field->height + field->height) % field->height;
                for (int dx = -kRelaxReach * aspect; dx <= kRelaxReach * aspect; ++dx) {
                    const int32_t q = row * field->width + ((x + dx) & (field->width - 1));
                    if (field->dots[q]) continue;
                    const int64_t change = field->energy[q] - Weight(*field, p, q) - leave;
                    if (change < best) {
                        best = change;
                        target = q;
                    }
                }
            }
            if (target < 0) continue;
            Toggle(field, p, false);
            SetMovable(field, p, false);
            Toggle(field, target, true);
            SetMovable(field, target, true);
            p = target;
            ++moves;
        }
        if (moves == 0) break;
    }
}

// Dot counts ending the stages: 2^(1/4) apart in the minority share, from a
// few dots up to half the cells and on down in empty cells, then all cells.
std::vector<int32_t> StageEnds(int32_t cells) {
    const double ratio = 1 / std::sqrt(std::sqrt(2.0));
    std::vector<int32_t> lower;
    double octave = 0.5;
    for (int step = 0;; ++step) {
        if (step > 0 && step % 4 == 0) octave /= 2;
        double share = octave;
        for (int i = 0; i < step % 4; ++i) share *= ratio;
        const auto count = static_cast<int32_t>(cells * share + 0.5);
        if (count < 2) break;
        lower.push_back(count);
    }
    std::vector<int32_t> ends(lower.rbegin(), lower.rend());
    for (size_t i = 1; i < lower.size(); ++i) ends.push_back(cells - lower[i]);
    ends.push_back(cells);
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    return ends;
}

// Kernels by stage, made once per lambda (in 1/64 steps).
class StageKernels {
public:
    StageKernels(const BlueNoiseDesign& design, int aspect) : design_(design), aspect_(aspect) {
        // The first few dots' spacing would exceed the matrix: a kernel that
        // wide is flat and tells nothing.
        widest_ = std::min(static_cast<double>(design.height), static_cast<double>(design.width) / aspect) / 3;
    }
    const Kernel& For(int32_t end) {
        const int32_t cells = design_.width * design_.height;
        const int32_t minority = std::max(1, std::min(end, cells - end));
        const double lambda = std::min(widest_, 1 / std::sqrt(static_cast<double>(minority) / cells * aspect_));
        const auto key = static_cast<int64_t>(lambda * 64 + 0.5) * 2 + (2 * end > cells ? 1 : 0);
        auto kernel = kernels_.find(key);
        if (kernel == kernels_.end()) {
            kernel = kernels_
                         .emplace(key, StageKernel(static_cast<double>(key / 2) / 64, aspect_, design_.width,
                                                   design_.height, key % 2 == 1))
                         .first;
        }
        return kernel->second;
    }

private:
    const BlueNoiseDesign& design_;
    int aspect_;
    double widest_ = 0;
    std::map<int64_t, Kernel> kernels_;
};

void SortBySeededOrder(const Field& field, std::vector<int32_t>* cells) {
    std::sort(cells->begin(), cells->end(), [&](int32_t a, int32_t b) { return field.keys[a] < field.keys[b]; });
}

// The anchor pattern of `dots` dots, every one of them movable.
void RelaxAnchor(Field* field, int32_t dots, int aspect) {
    const int32_t cells = static_cast<int32_t>(field->dots.size());
    for (int32_t c = 0; c < cells; ++c) {
        if (field->keys[c] < dots) {
            Toggle(field, c, true);
            SetMovable(field, c, true);
        }
    }
    // The bound only guards against a cycle.
    for (int32_t step = 0; step < cells; ++step) {
        const int32_t cluster = TightestCluster(field);
        Toggle(field, cluster, false);
        SetMovable(field, cluster, false);
        const int32_t hole = LargestVoid(field);
        Toggle(field, hole, true);
        SetMovable(field, hole, true);
        if (hole == cluster) break;
    }
    std::vector<int32_t> all;
    for (int32_t c = 0; c < cells; ++c) {
        if (field->dots[c]) all.push_back(c);
    }
    SortBySeededOrder(*field, &all);
    RelaxStage(field, &all, aspect);
}

// Relaxes nested patterns together: levels[0] inside levels[1] inside ... the
// last, each a field with its own kernel (all kernels share their peak, so
// energy changes add as they are, each times its weight). Every dot may move
// to an empty cell nearby, taking along its place in every level that holds
// it, or hand its place in the levels it alone holds to a dot nearby of a
// higher level.
void RelaxLevels(const std::vector<Field*>& levels, const int64_t* weights, int aspect) {
    Field* top = levels.back();
    const size_t count = levels.size();
    std::vector<int64_t> peak(count);
    for (size_t j = 0; j < count; ++j) peak[j] = Weight(*levels[j], 0, 0);
    std::vector<int32_t> dots;
    for (int32_t c = 0; c < static_cast<int32_t>(top->dots.size()); ++c) {
        if (top->dots[c]) dots.push_back(c);
    }
    SortBySeededOrder(*top, &dots);
    // The lowest level holding the cell; `count` for an empty cell.
    auto levelOf = [&](int32_t cell) {
        size_t j = 0;
        while (j < count && !levels[j]->dots[cell]) ++j;
        return j;
    };
    for (int pass = 0; pass < kLevelPasses; ++pass) {
        int32_t moves = 0;
        for (int32_t& p : dots) {
            const int x = p % top->width;
            const int y = p / top->width;
            const size_t from = levelOf(p);
            int64_t best = 0;
            int32_t target = -1;
            size_t upTo = count;
            for (int dy = -kRelaxReach; dy <= kRelaxReach; ++dy) {
                const int row = ((y + dy) % top->height + top->height) % top->height;
                for (int dx = -kRelaxReach * aspect; dx <= kRelaxReach * aspect; ++dx) {
                    const int32_t q = row * top->width + ((x + dx) & (top->width - 1));
                    const size_t to = levelOf(q);
                    if (q == p || to <= from) continue;
                    int64_t change = 0;
                    for (size_t j = from; j < to; ++j) {
                        const Field& level = *levels[j];
                        change += weights[j] * (level.energy[q] - Weight(level, p, q) - (level.energy[p] - peak[j]));
                    }
                    if (change < best) {
                        best = change;
                        target = q;
                        upTo = to;
                    }
                }
            }
            if (target < 0) continue;
            for (size_t j = from; j < upTo; ++j) {
                Toggle(levels[j], p, false);
                Toggle(levels[j], target, true);
            }
            if (upTo == count) p = target;
            ++moves;
        }
        if (moves == 0) break;
    }
}

// Ranks again the dots of stages to .. from + 1 by removing tightest clusters
// stage by stage, each with its own kernel, keeping the dots of the level
// below each stage (floors: stage index and field, ascending), then puts them
// back.
void OrderDown(Field* field, std::vector<uint16_t>* ranks, const std::vector<int32_t>& ends, size_t from, size_t to,
               const std::vector<std::pair<size_t, const Field*>>& floors, StageKernels* kernels) {
    const int32_t cells = static_cast<int32_t>(field->dots.size());
    std::vector<int32_t> removed;
    int32_t count = ends[to];
    for (size_t j = to; j > from; --j) {
        const Field* floor = nullptr;
        for (const auto& [index, level] : floors) {
            if (index < j) floor = level;
        }
        SetKernel(field, kernels->For(ends[j]));
        for (int32_t c = 0; c < cells; ++c) SetMovable(field, c, field->dots[c] && !floor->dots[c]);
        for (; count > ends[j - 1]; --count) {
            const int32_t cluster = TightestCluster(field);
            Toggle(field, cluster, false);
            SetMovable(field, cluster, false);
            (*ranks)[cluster] = static_cast<uint16_t>(count - 1);
            removed.push_back(cluster);
        }
    }
    for (int32_t cell : removed) Toggle(field, cell, true);
}

// The stage end nearest `count`.
size_t NearestEnd(const std::vector<int32_t>& ends, int64_t count) {
    size_t best = 0;
    for (size_t i = 1; i < ends.size(); ++i) {
        if (std::abs(ends[i] - count) < std::abs(ends[best] - count)) best = i;
    }
    return best;
}

// The filter of the measured low-frequency power of one level: on the
// 256-wide tiles the pattern is measured on (256 / aspect high, the matrix
// repeated), each annulus wholly below the principal frequency weighs the
// mean of its bins, the annuli alike, over g (1 - g). Its inverse transform
// over the matrix, a toroidal kernel as wide as the matrix, makes the sum of
// h(p - q) over the level's pairs of minority cells that power times one
// factor common to all levels of the matrix, so the energies of levels add.
std::vector<int64_t> LowBandKernel(int width, int height, int aspect, int32_t dots) {
    const int32_t cells = width * height;
    const double share = static_cast<double>(std::min(dots, cells - dots)) / cells;
    const int tileW = 256;
    const int tileH = 256 / aspect;
    const double below = std::sqrt(share / aspect) * tileW;
    const double vScale = static_cast<double>(tileW) / (static_cast<double>(tileH) * aspect);
    // Bins of each annulus on the tile, counted whether the matrix reaches them or not.
    std::vector<int> binsIn(static_cast<size_t>(below + 2), 0);
    for (int sv = -tileH / 2 + 1; sv <= tileH / 2; ++sv) {
        for (int su = -tileW / 2 + 1; su <= tileW / 2; ++su) {
            const double r = std::sqrt(static_cast<double>(su * su) + sv * vScale * sv * vScale);
            const auto k = static_cast<size_t>(r + 0.5);
            if (k < binsIn.size()) ++binsIn[k];
        }
    }
    int annuli = 0;
    while (annuli + 1.5 <= below) ++annuli;
    std::vector<int64_t> kernel(static_cast<size_t>(cells), 0);
    if (annuli == 0) return kernel;
    // h = sum over the matrix's bins (u, v) of weight x cos, which splits as
    // the weights are even in u: h(x, y) = sum_v cos(v y) C_v(x).
    std::vector<double> cosW(width);
    std::vector<double> cosH(height);
    double sine = 0;
    for (int i = 0; i < width; ++i) SinCos(2 * kPi * i / width, &sine, &cosW[i]);
    for (int i = 0; i < height; ++i) SinCos(2 * kPi * i / height, &sine, &cosH[i]);
    std::vector<double> h(static_cast<size_t>(cells), 0.0);
    std::vector<double> column(width);
    const int stepU = tileW / width;
    const int stepV = tileH / height;
    for (int v = 0; v < height; ++v) {
        const int sv = (v <= height / 2 ? v : v - height) * stepV;
        std::fill(column.begin(), column.end(), 0.0);
        bool any = false;
        for (int u = 0; u < width; ++u) {
            const int su = (u <= width / 2 ? u : u - width) * stepU;
            const double r = std::sqrt(static_cast<double>(su * su) + sv * vScale * sv * vScale);
            const auto k = static_cast<size_t>(r + 0.5);
            if (k == 0 || static_cast<double>(k) + 0.5 > below) continue;
            const double w = 1.0 / binsIn[k];
            for (int x = 0; x < width; ++x) column[x] += w * cosW[(static_cast<int64_t>(u) * x) % width];
            any = true;
        }
        if (!any) continue;
        for (int y = 0; y < height; ++y) {
            const double c = cosH[(static_cast<int64_t>(v) * y) % height];
            double* row = h.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) row[x] += c * column[x];
        }
    }
    const double scale = kLowBandScale / (annuli * share * (1 - share));
    for (int32_t i = 0; i < cells; ++i) kernel[i] = static_cast<int64_t>(std::floor(h[i] * scale + 0.5));
    return kernel;
}

// One measured level under refinement: its filtered energy over its
// minority (the dots up to half the cells, the empty cells beyond; the
// energy of one is the other's with its sign turned).
struct BandLevel {
    int32_t dots = 0;
    int64_t weight = 1;
    bool upper = false;
    std::vector<int64_t> kernel;
    std::vector<int64_t> energy;
};

// Lowers the measured low-frequency power of the levels by swapping ranks
// across `boundary`: the cell of a rank in [from, boundary) trades ranks with
// the cell of one in [boundary, to) where that lowers the weighted energies
// of the levels the swap changes (those in between the two ranks). Levels
// outside [from, to] keep their dot sets.
void RefineAcross(std::vector<uint16_t>* ranks, int width, int height, std::vector<BandLevel>* levels, int32_t from,
                  int32_t boundary, int32_t to) {
    const int32_t cells = width * height;
    std::vector<int32_t> cellAt(cells);
    for (int32_t c = 0; c < cells; ++c) cellAt[(*ranks)[c]] = c;
    auto add = [&](BandLevel* level, int32_t cell, int64_t sign) {
        const int cx = cell % width;
        const int cy = cell / width;
        for (int y = 0; y < height; ++y) {
            const int64_t* hr = level->kernel.data() + static_cast<size_t>((y - cy + height) % height) * width;
            int64_t* er = level->energy.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) er[x] += sign * hr[(x - cx) & (width - 1)];
        }
    };
    for (BandLevel& level : *levels) {
        level.upper = 2 * level.dots > cells;
        level.energy.assign(cells, 0);
        for (int32_t c = 0; c < cells; ++c) {
            if (((*ranks)[c] < level.dots) != level.upper) add(&level, c, 1);
        }
    }
    auto between = [&](const BandLevel& level, int32_t a, int32_t b) {
        const int dx = (b - a) & (width - 1);
        int dy = b / width - a / width;
        if (dy < 0) dy += height;
        return level.kernel[static_cast<size_t>(dy) * width + dx];
    };
    // The change of one level when the cell of the lower rank leaves its dots
    // and the other joins them.
    auto change = [&](const BandLevel& level, int32_t leaving, int32_t joining) {
        const int32_t out = level.upper ? joining : leaving;
        const int32_t in = level.upper ? leaving : joining;
        return 2 * (level.energy[in] - level.energy[out] - between(level, out, in) + level.kernel[0]);
    };
    for (int pass = 0; pass < kRefinePasses; ++pass) {
        int32_t swaps = 0;
        for (int32_t i = from; i < boundary; ++i) {
            const int32_t p = cellAt[i];
            int64_t best = 0;
            int32_t bestRank = -1;
            for (int32_t j = boundary; j < to; ++j) {
                const int32_t q = cellAt[j];
                int64_t total = 0;
                for (const BandLevel& level : *levels) {
                    if (i < level.dots && level.dots <= j) total += level.weight * change(level, p, q);
                }
                if (total < best) {
                    best = total;
                    bestRank = j;
                }
            }
            if (bestRank < 0) continue;
            const int32_t q = cellAt[bestRank];
            for (BandLevel& level : *levels) {
                if (i < level.dots && level.dots <= bestRank) {
                    add(&level, level.upper ? q : p, -1);
                    add(&level, level.upper ? p : q, 1);
                }
            }
            std::swap(cellAt[i], cellAt[bestRank]);
            (*ranks)[cellAt[i]] = static_cast<uint16_t>(i);
            (*ranks)[cellAt[bestRank]] = static_cast<uint16_t>(bestRank);
            ++swaps;
        }
        if (swaps == 0) break;
    }
}

// The refinement of the measured levels the growth leaves highest. An
// eighth holds the sixteenth's dots, whose peak lies in its low band; its
// new dots may trade ranks up to three eighths, weighed against a quarter,
// which has room to spare. Three quarters trades an eighth either way.
void RefineMeasuredLevels(std::vector<uint16_t>* ranks, int width, int height, int aspect) {
    const int32_t cells = width * height;
    // The measure's tiles must hold whole periods of the matrix.
    if (cells < 64 || 256 % width != 0 || (256 / aspect) % height != 0) return;
    std::vector<BandLevel> highlights(2);
    highlights[0].dots = cells / 8;
    highlights[0].weight = kEighthWeight;
    highlights[1].dots = cells / 4;
    for (BandLevel& level : highlights) level.kernel = LowBandKernel(width, height, aspect, level.dots);
    RefineAcross(ranks, width, height, &highlights, cells / 16, cells / 8, cells / 8 * 3);
    std::vector<BandLevel> shadows(1);
    shadows[0].dots = cells / 4 * 3;
    shadows[0].kernel = LowBandKernel(width, height, aspect, shadows[0].dots);
    RefineAcross(ranks, width, height, &shadows, cells / 8 * 5, cells / 4 * 3, cells / 8 * 7);
}

}  // namespace

std::vector<uint16_t> VoidAndClusterRanks(const BlueNoiseDesign& design) {
    const int aspect = design.aspect < 1 ? 1 : design.aspect;
    const int32_t cells = design.width * design.height;
    std::vector<uint16_t> ranks(cells, 0);
    if (cells < 2) return ranks;

    uint64_t state = design.seed;
    Field field = MakeField(design.width, design.height, &state);
    StageKernels kernels(design, aspect);
    const std::vector<int32_t> ends = StageEnds(cells);
    const size_t anchor = NearestEnd(ends, cells / kAnchorShare);
    const size_t pair = NearestEnd(ends, 2 * static_cast<int64_t>(ends[anchor]));
    const size_t chain = NearestEnd(ends, 4 * static_cast<int64_t>(ends[anchor]));
    SetKernel(&field, kernels.For(ends[anchor]));
    RelaxAnchor(&field, ends[anchor], aspect);
    Field low = field;  // the anchor level, as it ends up
    Field middle;       // twice its dots

    for (int32_t c = 0; c < cells; ++c) field.movable[c] = 0;
    int32_t placed = ends[anchor];
    for (size_t s = anchor + 1; s < ends.size(); ++s) {
        const int32_t end = ends[s];
        SetKernel(&field, kernels.For(end));
        const int32_t first = placed;
        std::vector<int32_t> stage;
        for (; placed < end; ++placed) {
            const int32_t hole = LargestVoid(&field);
            Toggle(&field, hole, true);
            SetMovable(&field, hole, true);
            stage.push_back(hole);
        }
        // Relaxed in the seeded order, not the order of growth.
        SortBySeededOrder(field, &stage);
        if (end < cells) RelaxStage(&field, &stage, aspect);
        if (s == pair) {
            RelaxLevels({&low, &field}, kPairWeights, aspect);
            OrderDown(&field, &ranks, ends, anchor, s, {{anchor, &low}}, &kernels);
            middle = field;
            SetKernel(&middle, kernels.For(end));
            continue;
        }
        if (s == chain && chain > pair && pair > anchor) {
            RelaxLevels({&low, &middle, &field}, kChainWeights, aspect);
            OrderDown(&field, &ranks, ends, anchor, s, {{anchor, &low}, {pair, &middle}}, &kernels);
            continue;
        }
        std::vector<int32_t> order;
        for (int32_t rank = end - 1; rank >= first; --rank) {
            const int32_t cluster = TightestCluster(&field);
            Toggle(&field, cluster, false);
            SetMovable(&field, cluster, false);
            ranks[cluster] = static_cast<uint16_t>(rank);
            order.push_back(cluster);
        }
        for (int32_t cell : order) Toggle(&field, cell, true);
    }

    // Below the anchor: elimination from the anchor's pattern, stage by stage.
    field = low;
    for (int32_t c = 0; c < cells; ++c) field.movable[c] = field.dots[c];
    int32_t count = ends[anchor];
    for (size_t j = anchor + 1; j-- > 0;) {
        const int32_t stop = j == 0 ? 0 : ends[j - 1];
        SetKernel(&field, kernels.For(std::max(stop, ends[0])));
        for (; count > stop; --count) {
            const int32_t cluster = TightestCluster(&field);
            Toggle(&field, cluster, false);
            SetMovable(&field, cluster, false);
            ranks[cluster] = static_cast<uint16_t>(count - 1);
        }
    }
    RefineMeasuredLevels(&ranks, design.width, design.height, aspect);
    return ranks;
}

std::vector<uint8_t> EncodeMatrixBlock(int width, int height, const std::vector<uint16_t>& values) {
    std::vector<uint8_t> block = {static_cast<uint8_t>(width >= 256 ? 255 : width),
                                  static_cast<uint8_t>(height >= 256 ? 255 : height), 0, 0};
    for (uint16_t v : values) {
        block.push_back(static_cast<uint8_t>(v));
        block.push_back(static_cast<uint8_t>(v >> 8));
    }
    return block;
}

}  // namespace sontra52::tools

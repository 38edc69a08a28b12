// Void-and-cluster: a binary pattern is filtered with a toroidal Gaussian
// (sigma 1.5 dots); the "tightest cluster" is the dot with the highest
// filtered value, the "largest void" the empty cell with the lowest. Energies
// are integers (weights scaled by 2^16), so ties break the same way on every
// machine: the lowest cell index wins.
#include "generate/blue_noise.h"

#include <algorithm>

#include "generate/exact_math.h"

namespace sontra52::tools {
namespace {

constexpr double kSigma = 1.5;
constexpr int kRadius = 7;  // weights beyond 7 sigma-scaled dots round to 0 at 2^16
constexpr double kWeightScale = 65536.0;
constexpr int kBlockCells = 32;

struct Kernel {
    int rx = 0;                    // half-width in dots
    int ry = 0;                    // half-height in dots
    std::vector<int32_t> weights;  // (2 ry + 1) rows of (2 rx + 1)
};

Kernel GaussianKernel(int aspect) {
    Kernel kernel;
    kernel.rx = kRadius * aspect;
    kernel.ry = kRadius;
    for (int dy = -kernel.ry; dy <= kernel.ry; ++dy) {
        for (int dx = -kernel.rx; dx <= kernel.rx; ++dx) {
            // Distance on paper, in vertical dot spacings.
            const double x = static_cast<double>(dx) / aspect;
            const double d2 = x * x + static_cast<double>(dy * dy);
            kernel.weights.push_back(RoundToInt(kWeightScale * ExactExp(-d2 / (2 * kSigma * kSigma))));
        }
    }
    return kernel;
}

// Best candidate of one block: index -1 when the block has none.
struct Candidate {
    int32_t energy = 0;
    int32_t index = -1;
};

// The pattern, its filtered energy, and per block of 32 cells the tightest
// cluster and largest void, refreshed only where a toggle changed energies so
// each step costs O(kernel + cells / 32) instead of O(cells).
struct Field {
    int width = 0;
    int height = 0;
    const Kernel* kernel = nullptr;
    std::vector<uint8_t> dots;
    std::vector<int32_t> energy;
    std::vector<Candidate> clusters;  // highest energy among dots
    std::vector<Candidate> voids;     // lowest energy among empty cells
    std::vector<uint8_t> dirty;
    std::vector<int32_t> dirtyList;
};

Field MakeField(int width, int height, const Kernel& kernel) {
    Field field;
    field.width = width;
    field.height = height;
    field.kernel = &kernel;
    const size_t cells = static_cast<size_t>(width) * height;
    const size_t blocks = (cells + kBlockCells - 1) / kBlockCells;
    field.dots.assign(cells, 0);
    field.energy.assign(cells, 0);
    field.clusters.assign(blocks, {});
    field.voids.assign(blocks, {});
    field.dirty.assign(blocks, 1);
    for (size_t b = 0; b < blocks; ++b) field.dirtyList.push_back(static_cast<int32_t>(b));
    return field;
}

void Toggle(Field* field, int32_t cell, bool dot) {
    field->dots[cell] = dot ? 1 : 0;
    const int32_t sign = dot ? 1 : -1;
    const Kernel& kernel = *field->kernel;
    const int x = cell % field->width;
    const int y = cell / field->width;
    const int span = 2 * kernel.rx + 1;
    for (int dy = -kernel.ry; dy <= kernel.ry; ++dy) {
        const int row = ((y + dy) % field->height + field->height) % field->height;
        const int32_t* weights = kernel.weights.data() + (dy + kernel.ry) * span;
        for (int dx = -kernel.rx; dx <= kernel.rx; ++dx) {
            const int32_t target = row * field->width + ((x + dx) & (field->width - 1));
            field->energy[target] += sign * weights[dx + kernel.rx];
            const int32_t block = target / kBlockCells;
            if (!field->dirty[block]) {
                field->dirty[block] = 1;
                field->dirtyList.push_back(block);
            }
        }
    }
}

void Refresh(Field* field) {
    const int32_t cells = static_cast<int32_t>(field->dots.size());
    for (int32_t block : field->dirtyList) {
        Candidate cluster;
        Candidate hole;
        const int32_t end = std::min(cells, (block + 1) * kBlockCells);
        for (int32_t i = block * kBlockCells; i < end; ++i) {
            const int32_t e = field->energy[i];
            if (field->dots[i]) {
                if (cluster.index < 0 || e > cluster.energy) cluster = {e, i};
            } else if (hole.index < 0 || e < hole.energy) {
                hole = {e, i};
            }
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

uint64_t SplitMix64(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

std::vector<uint16_t> VoidAndClusterRanks(const BlueNoiseDesign& design) {
    const Kernel kernel = GaussianKernel(design.aspect < 1 ? 1 : design.aspect);
    const int32_t cells = design.width * design.height;
    std::vector<uint16_t> ranks(cells, 0);
    if (cells < 2) return ranks;

    // Initial pattern: about 10% dots at random cells.
    Field prototype = MakeField(design.width, design.height, kernel);
    const int32_t dots = std::max(1, cells / 10);
    uint64_t state = design.seed;
    for (int32_t placed = 0; placed < dots;) {
        const auto cell = static_cast<int32_t>(SplitMix64(&state) % static_cast<uint64_t>(cells));
        if (prototype.dots[cell]) continue;
        Toggle(&prototype, cell, true);
        ++placed;
    }
    // Relax: move the tightest cluster into the largest void until the void
    // found is the cell just vacated. The bound only guards against a cycle.
    for (int32_t step = 0; step < cells; ++step) {
        const int32_t cluster = TightestCluster(&prototype);
        Toggle(&prototype, cluster, false);
        const int32_t hole = LargestVoid(&prototype);
        Toggle(&prototype, hole, true);
        if (hole == cluster) break;
    }

    // Phase 1: remove the tightest clusters, ranking down from dots - 1.
    Field field = prototype;
    for (int32_t rank = dots - 1; rank >= 0; --rank) {
        const int32_t cluster = TightestCluster(&field);
        Toggle(&field, cluster, false);
        ranks[cluster] = static_cast<uint16_t>(rank);
    }
    // Phases 2 and 3: fill the largest voids, ranking up to cells - 1. Beyond
    // half the cells Ulichney inverts the pattern and removes the tightest
    // cluster of empty cells; with the inverted energy being the kernel sum
    // minus this one, that is the same cell as the largest void here.
    field = std::move(prototype);
    field.kernel = &kernel;
    for (int32_t rank = dots; rank < cells; ++rank) {
        const int32_t hole = LargestVoid(&field);
        Toggle(&field, hole, true);
        ranks[hole] = static_cast<uint16_t>(rank);
    }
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

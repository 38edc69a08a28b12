/*
 * Measures the texture of dot patterns from their power spectra. A page is cut into tiles whose
 * transforms are averaged by Spectrum and gathered into rings of equal frequency, on which the
 * other figures build. MatrixLevelFigures starts from a matrix and a dot count, PageFigures from a
 * finished page; both fill one TextureFigures in two steps, low frequencies first and anisotropy
 * second. Pages hold one byte per dot, which must be 0 or 1 because shares are taken as plain
 * sums.
 */
#include "analyse/texture_spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "analyse/fft.h"

namespace sontra52::tools {
namespace {

const double kPi = std::acos(-1.0);
constexpr int kFloorTiles = 16;  // white-noise tiles behind the floor, at least

// The sum, the sum of squares and the count are enough for mean and variance, so single bins need
// not be kept.
struct Annulus {
    double sum = 0;
    double sumSquares = 0;
    int count = 0;
    double Mean() const { return count > 0 ? sum / count : 0; }
};

struct RadialSpectrum {
    std::vector<Annulus> annuli;  // by annulus index, 0 holding only DC
    double insideRadius = 0;      // annuli up to here lie wholly inside the spectrum
    int tileWidth = 0;            // frequency unit: 1 / tileWidth cycles per dot spacing
};

double Share(const BinaryPattern& page) {
    size_t dots = 0;
    for (uint8_t d : page.dots) dots += d;
    return page.dots.empty() ? 0 : static_cast<double>(dots) / static_cast<double>(page.dots.size());
}

// The tiles' averaged periodogram, divided by g (1 - g), gathered into annuli.
RadialSpectrum Spectrum(const BinaryPattern& page, int aspect, TileShape tile) {
    RadialSpectrum spectrum;
    spectrum.tileWidth = tile.width;
    const double g = Share(page);
    // Dots beyond the last whole tile are left out of the transforms but still count in g. The
    // page must hold at least one whole tile, since both counts divide the scale below.
    const int across = page.width / tile.width;
    const int down = page.height / tile.height;
    const size_t bins = static_cast<size_t>(tile.width) * tile.height;
    std::vector<double> power(bins, 0.0);
    std::vector<std::complex<double>> data(bins);
    for (int ty = 0; ty < down; ++ty) {
        for (int tx = 0; tx < across; ++tx) {
            for (int y = 0; y < tile.height; ++y) {
                const uint8_t* row = page.dots.data() + static_cast<size_t>(ty * tile.height + y) * page.width;
                for (int x = 0; x < tile.width; ++x)
                    data[static_cast<size_t>(y) * tile.width + x] = row[tx * tile.width + x];
            }
            Transform2d(&data, tile.width, tile.height);
            for (size_t i = 0; i < bins; ++i) power[i] += std::norm(data[i]);
        }
    }
    // White noise of share g has a mean squared magnitude of bins x g (1 - g) per tile, so this
    // scale brings it to 1. An empty or full page has no variance; its scale of 0 makes every
    // annulus read 0 instead of dividing by zero.
    const double variance = g * (1 - g);
    const double scale = variance > 0 ? 1.0 / (variance * static_cast<double>(bins) * across * down) : 0;
    // Vertical bins are 1 / (tile height x aspect) cycles per horizontal spacing.
    const double vScale = static_cast<double>(tile.width) / (static_cast<double>(tile.height) * aspect);
    // The shorter half-axis limits the complete rings. A 256 x 128 tile at aspect 2 has vScale 1,
    // so this is min(128, 64) = 64, while the corners reach 143.1.
    spectrum.insideRadius = std::min(tile.width / 2.0, tile.height / 2.0 * vScale);
    const double maxRadius = std::hypot(tile.width / 2.0, tile.height / 2.0 * vScale);
    // Bins are rounded to the nearest ring, so the highest index is maxRadius + 0.5 cut down, and
    // the size is one more: 143.1 gives indices 0..143 and 144 annuli.
    spectrum.annuli.resize(static_cast<size_t>(maxRadius + 1.5));
    for (int v = 0; v < tile.height; ++v) {
        // The upper half of the transform holds the negative frequencies: in a tile of 256, index
        // 200 means -56.
        const int sv = v <= tile.height / 2 ? v : v - tile.height;
        for (int u = 0; u < tile.width; ++u) {
            const int su = u <= tile.width / 2 ? u : u - tile.width;
            const double r = std::hypot(static_cast<double>(su), sv * vScale);
            Annulus& a = spectrum.annuli[static_cast<size_t>(r + 0.5)];
            const double p = power[static_cast<size_t>(v) * tile.width + u] * scale;
            a.sum += p;
            a.sumSquares += p * p;
            ++a.count;
        }
    }
    return spectrum;
}

// Variance of the power within the annulus over its squared mean; 0 where
// that is undefined.
double AnnulusAnisotropy(const Annulus& a) {
    const double mean = a.Mean();
    if (a.count < 2 || mean <= 0) return 0;
    // Sample variance from the running sums: powers 1 and 3 give (10 - 2 x 4) / 1 = 2, and over
    // the squared mean 4 a result of 0.5. Rounding can push an even ring slightly below zero,
    // hence the clamp.
    const double variance = std::max(0.0, (a.sumSquares - a.count * mean * mean) / (a.count - 1));
    return variance / (mean * mean);
}

double AnisotropyRatio(const RadialSpectrum& spectrum) {
    double total = 0;
    int annuli = 0;
    // Starts at 1 to leave out DC, and stops where a ring would leave the spectrum: an inside
    // radius of 64 ends at k = 63. Rings cut off by the edge would mix missing directions into the
    // figure.
    for (size_t k = 1; k < spectrum.annuli.size() && static_cast<double>(k) + 0.5 <= spectrum.insideRadius; ++k) {
        const Annulus& a = spectrum.annuli[k];
        if (a.count < 2 || a.Mean() <= 0) continue;
        total += AnnulusAnisotropy(a);
        ++annuli;
    }
    return annuli > 0 ? total / annuli : 0;
}

double Decibels(double ratio) { return ratio > 0 ? 10 * std::log10(ratio) : -99; }

// Advances the caller's state and returns a mixed copy. The result depends on the seed alone, so
// the floor figures repeat from run to run.
uint64_t SplitMix64(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

BinaryPattern WhiteNoise(int width, int height, size_t dots, uint64_t seed) {
    BinaryPattern page{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0)};
    std::vector<uint32_t> order(page.dots.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    // A shuffle stopped after the first dots places: each step draws from the cells not yet taken,
    // so no cell is drawn twice and the page gets exactly that many dots.
    for (size_t i = 0; i < dots && i < order.size(); ++i) {
        const size_t j = i + SplitMix64(&seed) % (order.size() - i);
        std::swap(order[i], order[j]);
        page.dots[order[i]] = 1;
    }
    return page;
}

// Smallest power-of-two period of the page along x (dx = 1) or y, or 0.
int Period(const BinaryPattern& page, bool alongX) {
    const int length = alongX ? page.width : page.height;
    for (int p = 1; p <= kLowFrequencyTile && 2 * p <= length; p *= 2) {
        // If p does not divide the length, no larger power of two does either. Divisibility is
        // also what lets the comparison wrap around the edge. A uniform page returns 1.
        if (length % p != 0) break;
        bool repeats = true;
        for (int y = 0; y < page.height && repeats; ++y) {
            for (int x = 0; x < page.width && repeats; ++x) {
                const int ox = alongX ? (x + p) % page.width : x;
                const int oy = alongX ? y : (y + p) % page.height;
                repeats = page.dots[static_cast<size_t>(y) * page.width + x] ==
                          page.dots[static_cast<size_t>(oy) * page.width + ox];
            }
        }
        if (repeats) return p;
    }
    return 0;
}

}  // namespace

void LowFrequencyFigures(const BinaryPattern& page, int aspect, TextureFigures* figures) {
    const TileShape tile{kLowFrequencyTile, kLowFrequencyTile / aspect};
    const RadialSpectrum spectrum = Spectrum(page, aspect, tile);
    const double g = Share(page);
    figures->level = g;
    figures->principal = std::sqrt(std::min(g, 1 - g) / aspect);
    // Turns cycles per dot into a ring index. At g = 1/16 and aspect 1 the principal frequency is
    // 0.25, which is 64 on a 256-wide tile, so rings 1 to 63 lie wholly below it.
    const double below = figures->principal * tile.width;
    double total = 0;
    int annuli = 0;
    double best = -1;
    for (size_t k = 1; k < spectrum.annuli.size(); ++k) {
        const Annulus& a = spectrum.annuli[k];
        if (a.count == 0) continue;
        if (static_cast<double>(k) + 0.5 <= below) {
            total += a.Mean();
            ++annuli;
        }
        // The corners hold annuli of a few bins only: too noisy to name a peak.
        const bool mostlyInside = a.count >= 0.25 * 2 * kPi * static_cast<double>(k);
        // A full ring has about 2 pi k bins and a quarter of them is required: 158 at k = 100. The
        // strict comparison keeps the lowest frequency when two rings tie.
        if (mostlyInside && a.Mean() > best) {
            best = a.Mean();
            figures->peak = static_cast<double>(k) / tile.width;
        }
    }
    figures->lowPower = annuli > 0 ? total / annuli : 0;
}

// Averaging over more tiles smooths the spectrum and lowers the ratio by itself. The floor is
// therefore measured on noise with the same page size, dot count and tile shape, and only the
// distance between the two figures tells of direction.
void AnisotropyFigures(const BinaryPattern& page, int aspect, TileShape tile, TextureFigures* figures) {
    figures->anisotropy = Decibels(AnisotropyRatio(Spectrum(page, aspect, tile)));
    size_t dots = 0;
    for (uint8_t d : page.dots) dots += d;
    const int tiles = std::max(1, (page.width / tile.width) * (page.height / tile.height));
    // A page of one tile is compared with 16 noise pages; one of 1024 x 1024 with 256-wide tiles
    // already has 16 tiles, and the minimum of 2 applies. The ratios are averaged before the step
    // to dB.
    const int pages = std::max(2, kFloorTiles / tiles);
    double floor = 0;
    for (int seed = 1; seed <= pages; ++seed) {
        floor += AnisotropyRatio(Spectrum(WhiteNoise(page.width, page.height, dots, seed), aspect, tile));
    }
    figures->floor = Decibels(floor / pages);
}

std::vector<AnnulusFigures> RadialProfile(const BinaryPattern& page, int aspect, TileShape tile) {
    const RadialSpectrum spectrum = Spectrum(page, aspect, tile);
    std::vector<AnnulusFigures> profile;
    for (size_t k = 1; k < spectrum.annuli.size(); ++k) {
        const Annulus& a = spectrum.annuli[k];
        if (a.count == 0) continue;
        profile.push_back({static_cast<double>(k) / tile.width, a.Mean(), AnnulusAnisotropy(a), a.count});
    }
    return profile;
}

BinaryPattern ThresholdPattern(const DitherMatrix& matrix, int32_t dots) {
    BinaryPattern pattern{matrix.width, matrix.height, std::vector<uint8_t>(matrix.values.size())};
    // With ranks that form a permutation from 0, exactly dots cells are set, and a higher count
    // keeps all the dots of a lower one.
    for (size_t i = 0; i < matrix.values.size(); ++i) pattern.dots[i] = matrix.values[i] < dots ? 1 : 0;
    return pattern;
}

BinaryPattern TilePattern(const BinaryPattern& pattern, int width, int height) {
    BinaryPattern page{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            page.dots[static_cast<size_t>(y) * width + x] =
                pattern.dots[static_cast<size_t>(y % pattern.height) * pattern.width + x % pattern.width];
        }
    }
    return page;
}

TextureFigures MatrixLevelFigures(const DitherMatrix& matrix, int aspect, int32_t dots) {
    TextureFigures figures;
    const BinaryPattern pattern = ThresholdPattern(matrix, dots);
    // When the matrix repeats within a tile, the page's tiles are all alike
    // and one of them gives the same average.
    const int tileW = kLowFrequencyTile;
    const int tileH = kLowFrequencyTile / aspect;
    // A 128 x 128 matrix at aspect 1 fits and needs a single tile of 256 x 256. A width of 96
    // leaves 256 % 96 = 64, so its tiles differ and the full page is averaged.
    const bool repeatsInTile = tileW % matrix.width == 0 && tileH % matrix.height == 0;
    LowFrequencyFigures(
        TilePattern(pattern, repeatsInTile ? tileW : kMeasurePage, repeatsInTile ? tileH : kMeasurePage), aspect,
        &figures);
    // Uses the single period, not the tiled page: repeats within a tile leave the bins between the
    // harmonics at zero, which would count as variance within the rings.
    AnisotropyFigures(pattern, aspect, {matrix.width, matrix.height}, &figures);
    return figures;
}

TextureFigures PageFigures(const BinaryPattern& page, int aspect) {
    TextureFigures figures;
    LowFrequencyFigures(page, aspect, &figures);
    const int px = Period(page, true);
    // Both directions must repeat, so the second search is skipped when the first finds nothing.
    // The 256-wide tiles then stand in for a period.
    const int py = px > 0 ? Period(page, false) : 0;
    if (px > 0 && py > 0) {
        BinaryPattern period{px, py, {}};
        for (int y = 0; y < py; ++y) {
            const auto row = page.dots.begin() + static_cast<ptrdiff_t>(y) * page.width;
            period.dots.insert(period.dots.end(), row, row + px);
        }
        AnisotropyFigures(period, aspect, {px, py}, &figures);
    } else {
        AnisotropyFigures(page, aspect, {kLowFrequencyTile, kLowFrequencyTile / aspect}, &figures);
    }
    return figures;
}

double MaxQuarterShare(const DitherMatrix& matrix, int32_t dots) {
    const int halfW = matrix.width / 2;
    const int halfH = matrix.height / 2;
    // For an odd size the second half is the larger: a width of 5 splits into 2 and 3. Each
    // quarter is compared with its own area.
    const int quarterW[2] = {halfW, matrix.width - halfW};
    const int quarterH[2] = {halfH, matrix.height - halfH};
    double counts[4] = {0, 0, 0, 0};
    for (int y = 0; y < matrix.height; ++y) {
        for (int x = 0; x < matrix.width; ++x) {
            if (matrix.values[static_cast<size_t>(y) * matrix.width + x] < dots)
                counts[(y >= halfH) * 2 + (x >= halfW)] += 1;
        }
    }
    const double cells = static_cast<double>(matrix.values.size());
    double worst = 0;
    for (int q = 0; q < 4; ++q) {
        // The index q is split just as it was built above, column in q % 2 and row in q / 2. In a
        // 128 x 128 matrix 64 dots make a fair share of 16, so a quarter holding 20 gives 1.25. A
        // quarter without cells has a fair share of 0 and is skipped.
        const double fair = dots * quarterW[q % 2] * quarterH[q / 2] / cells;
        if (fair > 0) worst = std::max(worst, counts[q] / fair);
    }
    return worst;
}

}  // namespace sontra52::tools

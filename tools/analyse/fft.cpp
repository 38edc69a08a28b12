/*
 * Computes forward Fourier transforms in place on strided data, so one routine serves both rows
 * and columns. Transform takes Radix2 for a power of two and Direct for other lengths. Neither
 * scales its sums, which is left to the caller. Transform2d does the rows with stride 1, then the
 * columns with stride width.
 */
#include "analyse/fft.h"

#include <cmath>

namespace sontra52::tools {
namespace {

const double kPi = std::acos(-1.0);

void Radix2(std::complex<double>* data, int n, int stride) {
    // Bit-reversed order, then butterflies of growing span.
    for (int i = 1, j = 0; i < n; ++i) {
        // Adds one to j with the carry running down from the top bit: for n = 8, j goes 4, 2, 6,
        // 1. Swapping only when i < j moves each pair once.
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i * stride], data[j * stride]);
    }
    for (int span = 2; span <= n; span <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * kPi / span);
        for (int start = 0; start < n; start += span) {
            std::complex<double> w = 1;
            for (int k = 0; k < span / 2; ++k) {
                std::complex<double>& a = data[(start + k) * stride];
                std::complex<double>& b = data[(start + k + span / 2) * stride];
                const std::complex<double> t = b * w;
                b = a - t;
                a += t;
                w *= step;
            }
        }
    }
}

void Direct(std::complex<double>* data, int n, int stride) {
    // Copied first, since each output needs all inputs.
    std::vector<std::complex<double>> in(n);
    for (int j = 0; j < n; ++j) in[j] = data[j * stride];
    for (int k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (int j = 0; j < n; ++j) sum += in[j] * std::polar(1.0, -2 * kPi * static_cast<double>((j * k) % n) / n);
        data[k * stride] = sum;
    }
}

}  // namespace

void Transform(std::complex<double>* data, int n, int stride) {
    if (n <= 1) return;
    if ((n & (n - 1)) == 0) {
        Radix2(data, n, stride);
    } else {
        Direct(data, n, stride);
    }
}

void Transform2d(std::vector<std::complex<double>>* data, int width, int height) {
    for (int y = 0; y < height; ++y) Transform(data->data() + static_cast<size_t>(y) * width, width, 1);
    for (int x = 0; x < width; ++x) Transform(data->data() + x, height, width);
}

}  // namespace sontra52::tools

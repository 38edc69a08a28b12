// Discrete Fourier transforms for the texture measurements: radix 2 where the
// length is a power of two, the direct sum otherwise (matrix heights may be
// any length up to 256, so a one-period tile need not be a power of two).
#pragma once

#include <complex>
#include <vector>

namespace sontra52::tools {

// In-place forward transform X[k] = sum x[j] e^(-2 pi i jk / n) of the n
// values data[0], data[stride], ..., data[(n - 1) stride].
void Transform(std::complex<double>* data, int n, int stride);

// In-place transform of a width x height array stored row by row.
void Transform2d(std::vector<std::complex<double>>* data, int width, int height);

}  // namespace sontra52::tools

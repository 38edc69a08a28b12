#include "generate/exact_math.h"

namespace sontra52::tools {

double ExactExp(double x) {
    // Halve x until the series converges fast, then square back up.
    int halvings = 0;
    while (x < -0.125) {
        x *= 0.5;
        ++halvings;
    }
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 20; ++k) {
        term = term * x / k;
        sum += term;
    }
    for (int i = 0; i < halvings; ++i) sum *= sum;
    return sum;
}

int RoundToInt(double value) { return static_cast<int>(value < 0 ? value - 0.5 : value + 0.5); }

}  // namespace sontra52::tools

// Floating-point helpers built from + - * / and sqrt only, which IEEE 754
// rounds exactly: generated resources come out byte for byte the same with
// any C library, so a rebuilt pack never differs from a committed one.
#pragma once

namespace sontra52::tools {

// e^x for x <= 0, accurate to a few ulp.
double ExactExp(double x);

// Nearest integer, halves away from zero.
int RoundToInt(double value);

}  // namespace sontra52::tools

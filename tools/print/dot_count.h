// Counting the dots of packed plane rows, eight bytes at a time. The build
// targets plain x86-64, whose popcount is a library call; the popcnt
// instruction is used where the CPU has it, chosen once at run time.
#pragma once

#include <cstdint>

namespace sontra52::tools {

// Dots set in a packed row of width pixels (bits past width ignored).
uint64_t CountDots(const uint8_t* row, int32_t width);

// True when CountDots uses the popcnt instruction.
bool DotCountUsesPopcnt();

}  // namespace sontra52::tools

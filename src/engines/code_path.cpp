/*
 * Picks the engines' code path from the environment override and, where x86 fast paths are built
 * in, from the CPU's feature bits and the register state the system saves. Detection climbs from
 * SSE4.1 through AVX2 to AVX-512 and settles for the last level whose conditions all hold. Nothing
 * is cached, so each call checks again.
 */
#include "engines/code_path.h"

#include <cstdlib>
#include <cstring>

#if SONTRA52_X86_FAST_PATHS
#include <cpuid.h>
#endif

namespace sontra52 {
namespace {

#if SONTRA52_X86_FAST_PATHS
// The register state the operating system saves on a context switch; a CPU
// feature is usable only when its registers are saved.
uint32_t SavedRegisterState() {
    uint32_t low = 0, high = 0;
    // With ECX = 0 this reads XCR0. The instruction faults unless the system has enabled XSAVE, so
    // the osSaves test must come first.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

CodePath DetectX86() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return CodePath::kReference;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    const bool osSaves = (ecx & (1u << 27)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;
    if (!sse41) return CodePath::kReference;
    if (!osSaves || !avx) return CodePath::kSse41;
    const uint32_t state = SavedRegisterState();
    constexpr uint32_t kVectorState = 0x6;   // SSE and AVX registers
    constexpr uint32_t kAvx512State = 0xE0;  // opmask and the upper ZMM registers
    // Both bits are needed, since AVX registers extend the SSE ones.
    if ((state & kVectorState) != kVectorState) return CodePath::kSse41;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return CodePath::kSse41;
    const bool avx2 = (ebx & (1u << 5)) != 0;
    const bool bmi2 = (ebx & (1u << 8)) != 0;
    if (!avx2 || !bmi2) return CodePath::kSse41;
    // AVX-512 F, BW and VL, in that order; a CPU lacking one, or a system not saving the wider
    // state, still gets AVX2.
    const bool avx512 = (ebx & (1u << 16)) != 0 && (ebx & (1u << 30)) != 0 && (ebx & (1u << 31)) != 0;
    if (avx512 && (state & kAvx512State) == kAvx512State) return CodePath::kAvx512;
    return CodePath::kAvx2;
}
#endif

bool ReferenceForced() {
    const char* value = std::getenv("SONTRA52_FORCE_SCALAR");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

CodePath SupportedCodePath() {
#if SONTRA52_X86_FAST_PATHS
    return DetectX86();
#else
    return CodePath::kReference;
#endif
}

// The override is tested first, so a forced reference run never queries the CPU.
CodePath ChooseCodePath() { return ReferenceForced() ? CodePath::kReference : SupportedCodePath(); }

}  // namespace sontra52

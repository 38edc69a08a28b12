/* Which code path the library's halftone engines run on this machine: the
   reference, or the fast path of a CPU feature level, as the CPU and its
   operating system allow and the environment variable SONTRA52_FORCE_SCALAR
   permits. One definition for the library, which chooses its path by it
   once per halftone instance, and for the toolkit, which reports it (the
   library exports nothing more). Internal: not installed. */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

/* Fast paths exist for x86 compilers that take per-function target options;
   every other build runs the references only. */
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define SONTRA52_X86_FAST_PATHS 1
#include <cpuid.h>
#else
#define SONTRA52_X86_FAST_PATHS 0
#endif

namespace sontra52 {

// The code an instance runs: the reference, or a fast path for a CPU feature
// level.
enum class CodePath : int32_t { kReference, kSse41, kAvx2, kAvx512 };

inline const char* CodePathName(CodePath path) {
    switch (path) {
        case CodePath::kSse41:
            return "sse4.1";
        case CodePath::kAvx2:
            return "avx2";
        case CodePath::kAvx512:
            return "avx512";
        default:
            return "reference";
    }
}

// The highest feature level of this CPU whose registers the operating
// system saves on a context switch.
inline CodePath SupportedCodePath() {
#if SONTRA52_X86_FAST_PATHS
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return CodePath::kReference;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    const bool osSaves = (ecx & (1u << 27)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;
    if (!sse41) return CodePath::kReference;
    if (!osSaves || !avx) return CodePath::kSse41;
    uint32_t state = 0, stateHigh = 0;
    __asm__ volatile("xgetbv" : "=a"(state), "=d"(stateHigh) : "c"(0));
    constexpr uint32_t kVectorState = 0x6;   // SSE and AVX registers
    constexpr uint32_t kAvx512State = 0xE0;  // opmask and the upper ZMM registers
    if ((state & kVectorState) != kVectorState) return CodePath::kSse41;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return CodePath::kSse41;
    const bool avx2 = (ebx & (1u << 5)) != 0;
    const bool bmi2 = (ebx & (1u << 8)) != 0;
    if (!avx2 || !bmi2) return CodePath::kSse41;
    const bool avx512 = (ebx & (1u << 16)) != 0 && (ebx & (1u << 30)) != 0 && (ebx & (1u << 31)) != 0;
    if (avx512 && (state & kAvx512State) == kAvx512State) return CodePath::kAvx512;
    return CodePath::kAvx2;
#else
    return CodePath::kReference;
#endif
}

// SONTRA52_FORCE_SCALAR set to anything but "" or "0".
inline bool ReferenceForced() {
    const char* value = std::getenv("SONTRA52_FORCE_SCALAR");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// SONTRA52_CODE_PATH_LIMIT: the highest path a new instance may take, by its
// name ("reference", "sse4.1", "avx2", "avx512"), so that the lower paths of
// a CPU can be run and compared on it; unset or "" sets no limit. Any other
// value is read as "reference": a user who mistypes the name while hunting a
// suspected fault gets the code that is the definition, not a faster one.
inline CodePath CodePathLimit() {
    const char* value = std::getenv("SONTRA52_CODE_PATH_LIMIT");
    if (value == nullptr || value[0] == '\0') return CodePath::kAvx512;
    for (const CodePath path : {CodePath::kSse41, CodePath::kAvx2, CodePath::kAvx512}) {
        if (std::strcmp(value, CodePathName(path)) == 0) return path;
    }
    return CodePath::kReference;
}

// The path a new instance takes (for tables the fast paths serve).
inline CodePath ChooseCodePath() {
    if (ReferenceForced()) return CodePath::kReference;
    const CodePath supported = SupportedCodePath(), limit = CodePathLimit();
    return limit < supported ? limit : supported;
}

}  // namespace sontra52

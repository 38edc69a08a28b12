// Which code path the engines of a new instance run: the fastest one this CPU
// and its operating system support, or the reference when the environment
// variable SONTRA52_FORCE_SCALAR is set to anything but "" or "0" (for tests,
// and for a user who suspects a fast path). Read once per instance.
#pragma once

#include "engines/engine_tables.h"

// Fast paths exist for x86 compilers that take per-function target options;
// every other build runs the references only.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define SONTRA52_X86_FAST_PATHS 1
#else
#define SONTRA52_X86_FAST_PATHS 0
#endif

namespace sontra52 {

// The highest feature level of this CPU and operating system.
CodePath SupportedCodePath();

// SupportedCodePath(), or the reference when the environment forces it.
CodePath ChooseCodePath();

}  // namespace sontra52

// Which code path the engines of a new instance run: the fastest one this CPU
// and its operating system support, or the reference when the environment
// variable SONTRA52_FORCE_SCALAR is set to anything but "" or "0" (for tests,
// and for a user who suspects a fast path), and never above the one that
// SONTRA52_CODE_PATH_LIMIT names. Read once per instance. The
// detection is shared with the toolkit, which reports the path.
#pragma once

#include "internal/sontra52_code_path.h"

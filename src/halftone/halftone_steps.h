// The three steps of the halftone resource sequence, each consuming one host
// block. HalftoneSetResource (halftone_setup.cpp) runs them in order.
#pragma once

#include <cstdint>

#include "halftone/halftone_instance.h"

namespace sontra52 {

// Methods 0 and 3 dither with the matrix; 2 is refused by HalftoneNew; every
// other value diffuses the error.
inline bool IsDitherMethod(int32_t halftoneMethod) { return halftoneMethod == 0 || halftoneMethod == 3; }
inline bool IsErrorDiffusion(int32_t halftoneMethod) { return !IsDitherMethod(halftoneMethod) && halftoneMethod != 2; }

// The matrix id for the instance's resolution pair; -1 when the list ends at
// or before the position that the resolution picks.
int32_t PickMatrixId(const HalftoneInstance* instance);

// Step 1: the id list, then the error lines. Writes id 0 (the grid resource)
// to next. Returns 0, 257, 258, 513 (unusable lineWidth), 514 (a sized block
// without the end word or a missing block) or 768 (more than 15 ids).
int32_t TakeIdList(HalftoneInstance* instance, ResourceBlock data, int32_t* next);

// Step 2: the LevelTable (gray) or the resampled colour table. Writes
// matrixId to next. Returns 0, 257, 258, 513 or 514.
int32_t TakeGridResource(HalftoneInstance* instance, ResourceBlock data, int32_t matrixId, int32_t* next);

// Step 3: the dither matrix and every table derived from it. Writes -1 to
// next. Returns 0, 257, 258, 513, 514 or 768.
int32_t TakeDitherMatrix(HalftoneInstance* instance, ResourceBlock data, int32_t* next);

}  // namespace sontra52

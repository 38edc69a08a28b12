/*
 * Returns 0 without reading the instance or changing its table.
 */
#include "enhance/bake.h"
namespace sontra52 {
int32_t BakeEnhancements(CmInstance*) { return 0; }  // placeholder
}

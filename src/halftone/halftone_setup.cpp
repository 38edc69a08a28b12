#include "halftone/halftone_instance.h"
namespace sontra52 {
// placeholders
int32_t HalftoneNew(const PrintMode*, const CmLut*, int32_t, int32_t*, HalftoneInstance**) { return SONTRA52_ERR_ARG1; }
int32_t HalftoneSetResource(HalftoneInstance*, ResourceBlock, int32_t*) { return SONTRA52_ERR_SEQUENCE; }
int32_t HalftoneDelete(HalftoneInstance*) { return 0; }
}

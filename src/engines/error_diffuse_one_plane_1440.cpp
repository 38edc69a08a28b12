#include "engines/engines.h"
namespace sontra52 {
int32_t ErrorDiffuseOnePlane1440(HalftoneInstance*, const void*, void*, int32_t, int32_t, uint32_t, uint32_t, int32_t, uint32_t,
        int32_t, int32_t) { return SONTRA52_ERR_SEQUENCE; }  // placeholder
}

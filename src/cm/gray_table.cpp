#include "cm/gray_table.h"
namespace sontra52 {
int32_t ApplyDensityCurve(CmInstance*) { return 0; }  // placeholder
int32_t BuildGrayToBlack(CmInstance*) { return 0; }   // placeholder
}

#include "cm/color_table.h"
namespace sontra52 {
int32_t LoadColorTable(CmInstance*, ResourceBlock) { return SONTRA52_ERR_ARG2; }  // placeholder
}

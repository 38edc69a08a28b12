#include "cm/profile_index.h"
namespace sontra52 {
int32_t SelectProfile(CmInstance*, ResourceBlock) { return 0; }  // placeholder until the parser lands
}

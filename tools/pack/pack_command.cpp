#include <cstdio>

#include "commands.h"

namespace sontra52::tools {
int RunPack(int, char**) {  // placeholder
    std::fprintf(stderr, "sontra52: not built yet\n");
    return 1;
}
}  // namespace sontra52::tools

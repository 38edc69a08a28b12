// The toolkit's pack reader: any bytes must give a pack or a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pack/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sontra52::tools::Pack pack;
    std::string error;
    if (sontra52::tools::ParsePack(data, size, &pack, &error)) {
        for (const auto& block : pack.blocks) (void)sontra52::tools::FindBlock(pack, block.space, block.id);
    }
    return 0;
}

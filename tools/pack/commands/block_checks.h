// Static checks of a pack: every block against the rules the library applies
// when it takes a block of that kind, and every id the indexes and id lists
// refer to.
#pragma once

#include <string>
#include <vector>

#include "pack/pack.h"

namespace sontra52::tools {

// One message per fault, each naming the block ("requested 1100: ...").
std::vector<std::string> CheckPackBlocks(const Pack& pack);

// The check of one block by its kind alone; empty when it passes.
std::string CheckBlock(const PackBlock& block);

// "requested 1100" / "table 512".
std::string BlockLabel(BlockSpace space, int32_t id);

}  // namespace sontra52::tools

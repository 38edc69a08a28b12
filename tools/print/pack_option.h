// The --pack option shared by the commands: a pack file, or the built-in
// default pack when none is given.
#pragma once

#include <string>

#include "pack/pack.h"

namespace sontra52::tools {

// *pack points at storage (loaded from path) or at DefaultPack().
bool ResolvePack(const std::string& path, Pack* storage, const Pack** pack, std::string* error);

}  // namespace sontra52::tools

// The --pack option shared by the commands: a pack file, or the built-in
// default pack when none is given or it is named @default.
#pragma once

#include <string>
#include <vector>

#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {

// *pack points at storage (loaded from path) or at DefaultPack().
bool ResolvePack(const std::string& path, Pack* storage, const Pack** pack, std::string* error);

// The pack a command works on and the print modes its profile index offers.
struct PackModes {
    Pack storage;
    const Pack* pack = nullptr;
    std::vector<PrintModeChoice> modes;
};

// ResolvePack, then ListPrintModes.
bool LoadPackModes(const std::string& path, PackModes* packModes, std::string* error);

}  // namespace sontra52::tools

// The pack and the one print mode a colour command works on.
#pragma once

#include <string>

#include "print/pack_option.h"

namespace sontra52::tools {

// Loads the pack (empty path: the built-in pack) and finds the mode by its
// exact name; when name is empty only the pack is loaded. Returns kExitOk,
// or reports the fault and returns the exit status the command ends with.
int LoadPackAndMode(const std::string& packPath, const std::string& name, PackModes* packModes,
                    const PrintModeChoice** mode);

}  // namespace sontra52::tools

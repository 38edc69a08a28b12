/*
 * Picks the built-in pack or loads one from a file, then lists its print modes.
 */
#include "print/pack_option.h"

namespace sontra52::tools {

bool ResolvePack(const std::string& path, Pack* storage, const Pack** pack, std::string* error) {
    if (path.empty() || path == kBuiltInPackName) {
        *pack = &DefaultPack();
        return true;
    }
    if (!LoadPackFile(path, storage, error)) return false;  // the message names the file
    *pack = storage;
    return true;
}

// After a file load, packModes->pack points into packModes->storage, so a copied PackModes would
// still point at the original's storage.
bool LoadPackModes(const std::string& path, PackModes* packModes, std::string* error) {
    return ResolvePack(path, &packModes->storage, &packModes->pack, error) &&
           ListPrintModes(*packModes->pack, &packModes->modes, error);
}

}  // namespace sontra52::tools

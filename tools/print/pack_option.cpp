#include "print/pack_option.h"

namespace sontra52::tools {

bool ResolvePack(const std::string& path, Pack* storage, const Pack** pack, std::string* error) {
    if (path.empty() || path == kBuiltInPackName) {
        *pack = &DefaultPack();
        return true;
    }
    std::string why;
    if (!LoadPackFile(path, storage, &why)) {
        *error = path + ": " + why;
        return false;
    }
    *pack = storage;
    return true;
}

bool LoadPackModes(const std::string& path, PackModes* packModes, std::string* error) {
    return ResolvePack(path, &packModes->storage, &packModes->pack, error) &&
           ListPrintModes(*packModes->pack, &packModes->modes, error);
}

}  // namespace sontra52::tools

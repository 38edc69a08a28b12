#include "print/pack_option.h"

namespace sontra52::tools {

bool ResolvePack(const std::string& path, Pack* storage, const Pack** pack, std::string* error) {
    if (path.empty()) {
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

}  // namespace sontra52::tools

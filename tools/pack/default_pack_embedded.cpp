// DefaultPack(): the pack generated at build time and compiled into the
// command (default_pack_data.cpp in the build tree).
#include <cstdio>
#include <cstdlib>

#include "pack/pack.h"

namespace sontra52::tools {

extern const uint8_t kDefaultPackBytes[];
extern const size_t kDefaultPackSize;

const Pack& DefaultPack() {
    static const Pack pack = [] {
        Pack parsed;
        std::string error;
        if (!ParsePack(kDefaultPackBytes, kDefaultPackSize, &parsed, &error)) {
            // Only a broken build gets here: the generator writes what the parser reads.
            std::fprintf(stderr, "sontra52: built-in pack damaged: %s\n", error.c_str());
            std::abort();
        }
        return parsed;
    }();
    return pack;
}

}  // namespace sontra52::tools

// Resource packs: one file holding every block a host hands to the library,
// by id, with its kind and length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sontra52::tools {

// Which id space a block lives in: ids the library asks for through next, or
// entries of the ResourceTable placed in the colour settings.
enum class BlockSpace : uint8_t { Requested = 0, Table = 1 };

enum class BlockKind : uint8_t {
    Unknown = 0,
    ProfileIndex,  // requested 0
    ColorTable,
    HalftoneIdList,
    HalftoneGrid,
    DitherMatrix,
    CalibrationRowMap,  // requested 980
    CurrentLevels,      // requested 990
    CalibrationIndex,   // requested 900
    CurveSet,
    Gamma,              // table 1
    CurveTable,         // table 256
    ChannelTable,       // table 257
    CalibrationHeader,  // table 512
};

struct PackBlock {
    BlockSpace space = BlockSpace::Requested;
    int32_t id = 0;
    BlockKind kind = BlockKind::Unknown;
    std::string name;  // short description, may be empty
    std::vector<uint8_t> bytes;
};

struct Pack {
    std::vector<PackBlock> blocks;
};

const PackBlock* FindBlock(const Pack& pack, BlockSpace space, int32_t id);
// Adds the block, or replaces the one with the same space and id.
void PutBlock(Pack* pack, PackBlock block);

// Parses and checks a pack image; on failure *error names what is wrong.
bool ParsePack(const uint8_t* data, size_t size, Pack* pack, std::string* error);
bool LoadPackFile(const std::string& path, Pack* pack, std::string* error);
std::vector<uint8_t> SerializePack(const Pack& pack);
// Writes through a temporary file renamed at the end.
bool SavePackFile(const std::string& path, const Pack& pack, std::string* error);

// The built-in default pack, embedded in the command.
const Pack& DefaultPack();
// Stands for DefaultPack() wherever a command reads a PACK.
inline constexpr const char* kBuiltInPackName = "@default";

const char* KindName(BlockKind kind);
// The kind named as KindName spells it; false for an unknown name.
bool ParseKindName(const std::string& name, BlockKind* kind);
const char* SpaceName(BlockSpace space);

// File layout constants (see docs/pack-format.md).
inline constexpr char kPackMagic[8] = {'S', '5', '2', 'P', 'A', 'C', 'K', '\x1a'};
inline constexpr uint32_t kPackVersion = 1;
inline constexpr size_t kPackHeaderSize = 16;
inline constexpr size_t kPackEntrySize = 48;
inline constexpr size_t kPackNameSize = 32;  // NUL-terminated, so names hold at most 31 bytes
inline constexpr uint8_t kLastBlockKind = static_cast<uint8_t>(BlockKind::CalibrationHeader);

}  // namespace sontra52::tools

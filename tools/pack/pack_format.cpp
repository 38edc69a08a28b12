// The pack file: header, directory, then the block bytes back to back in
// directory order. The loader accepts exactly what SerializePack writes, so
// any damage is reported instead of guessed around.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>

#include "pack/byte_order.h"
#include "pack/file_io.h"
#include "pack/pack.h"

namespace sontra52::tools {
namespace {

struct KindEntry {
    BlockKind kind;
    const char* name;
};

// Serves both KindName and ParseKindName, so a kind printed by list can be given back to --kind. A
// new BlockKind needs a row here, and kLastBlockKind must reach it or ParsePack refuses the block.
constexpr KindEntry kKindNames[] = {
    {BlockKind::Unknown, "unknown"},
    {BlockKind::ProfileIndex, "profile-index"},
    {BlockKind::ColorTable, "color-table"},
    {BlockKind::HalftoneIdList, "halftone-ids"},
    {BlockKind::HalftoneGrid, "halftone-grid"},
    {BlockKind::DitherMatrix, "dither-matrix"},
    {BlockKind::CalibrationRowMap, "calibration-rows"},
    {BlockKind::CurrentLevels, "current-levels"},
    {BlockKind::CalibrationIndex, "calibration-index"},
    {BlockKind::CurveSet, "curve-set"},
    {BlockKind::Gamma, "gamma"},
    {BlockKind::CurveTable, "curve-table"},
    {BlockKind::ChannelTable, "channel-table"},
    {BlockKind::CalibrationHeader, "calibration-header"},
};

// One number per (space, id), for the duplicate checks: a hash set keeps
// loading and saving linear in the number of blocks.
uint64_t BlockKey(uint8_t space, int32_t id) { return uint64_t{space} << 32 | static_cast<uint32_t>(id); }

// Labels an entry for error messages, such as "entry 0 (table id 256)". It takes the raw space
// byte because ParsePack calls it before that byte is checked, hence the "?" case.
std::string Describe(size_t entry, uint8_t space, int32_t id) {
    const char* spaceName = space == 0 ? "requested" : space == 1 ? "table" : "?";
    return "entry " + std::to_string(entry) + " (" + spaceName + " id " + std::to_string(id) + ")";
}

// Returns false so a check can report and leave in one statement. A null error is allowed and
// drops the message.
bool Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

// A value without a row gets the same text as BlockKind::Unknown, so the result is never null.
const char* KindName(BlockKind kind) {
    for (const KindEntry& entry : kKindNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "unknown";
}

// Needs an exact match, case included. *kind keeps its value when the name is not found.
bool ParseKindName(const std::string& name, BlockKind* kind) {
    for (const KindEntry& entry : kKindNames) {
        if (name == entry.name) {
            *kind = entry.kind;
            return true;
        }
    }
    return false;
}

const char* SpaceName(BlockSpace space) { return space == BlockSpace::Table ? "table" : "requested"; }

// Returns a pointer into pack.blocks, or null. Adding blocks may move the storage and leave the
// pointer dangling.
const PackBlock* FindBlock(const Pack& pack, BlockSpace space, int32_t id) {
    for (const PackBlock& block : pack.blocks) {
        if (block.space == space && block.id == id) return &block;
    }
    return nullptr;
}

// A replaced block keeps its place in the order and a new one goes to the end. This keeps each
// (space, id) pair unique, which both ParsePack and SavePackFile insist on.
void PutBlock(Pack* pack, PackBlock block) {
    for (PackBlock& existing : pack->blocks) {
        if (existing.space == block.space && existing.id == block.id) {
            existing = std::move(block);
            return;
        }
    }
    pack->blocks.push_back(std::move(block));
}

bool ParsePack(const uint8_t* data, size_t size, Pack* pack, std::string* error) {
    if (size < kPackHeaderSize) {
        return Fail(error, "truncated header: " + std::to_string(size) + " bytes, a pack starts with " +
                               std::to_string(kPackHeaderSize));
    }
    if (std::memcmp(data, kPackMagic, sizeof kPackMagic) != 0) return Fail(error, "bad magic: not a sontra52 pack");
    // Header layout: 8 bytes of magic, the version at 8 and the entry count at 12, both
    // little-endian. The size check above makes these reads valid.
    const uint32_t version = LoadU32Le(data + 8);
    if (version != kPackVersion) {
        return Fail(error, "unsupported version " + std::to_string(version) + " (this build reads version " +
                               std::to_string(kPackVersion) + ")");
    }
    const uint64_t count = LoadU32Le(data + 12);
    // 64-bit sums: a count or an offset near 2^32 cannot wrap past the checks.
    const uint64_t directoryEnd = kPackHeaderSize + count * kPackEntrySize;
    if (directoryEnd > size) {
        return Fail(error, "truncated directory: " + std::to_string(count) + " entries need " +
                               std::to_string(directoryEnd) + " bytes, the pack has " + std::to_string(size));
    }
    // Filled apart from *pack and moved there at the end, so a failed parse leaves the caller's
    // pack as it was. The directory check above also bounds count by the file size, which keeps a
    // damaged count from reserving huge amounts of memory.
    Pack parsed;
    parsed.blocks.reserve(count);
    std::unordered_set<uint64_t> seen;
    seen.reserve(count);
    // Blocks must follow the directory without gaps or overlap, so each offset is known in
    // advance. With two blocks of 10 and 5 bytes the directory ends at 16 + 2 * 48 = 112, the
    // offsets are 112 and 122, and the pack must be 127 bytes long.
    uint64_t expectedOffset = directoryEnd;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + kPackHeaderSize + i * kPackEntrySize;
        const uint8_t space = entry[0];
        const uint8_t kind = entry[1];
        const int32_t id = static_cast<int32_t>(LoadU32Le(entry + 4));
        const uint64_t offset = LoadU32Le(entry + 8);
        const uint64_t length = LoadU32Le(entry + 12);
        const char* name = reinterpret_cast<const char*>(entry + 16);
        const std::string what = Describe(i, space, id);
        // The space and kind bytes are range-checked before they are cast to their enums further
        // down.
        if (space > 1) return Fail(error, what + ": unknown id space " + std::to_string(space));
        if (kind > kLastBlockKind) return Fail(error, what + ": unknown block kind " + std::to_string(kind));
        if (entry[2] != 0 || entry[3] != 0) return Fail(error, what + ": reserved bytes are not zero");
        // The name is later read as a C string, so a NUL within its 32 bytes is what stops that
        // read from running into the next entry.
        if (std::memchr(name, 0, kPackNameSize) == nullptr) return Fail(error, what + ": name is not terminated");
        if (offset != expectedOffset) {
            return Fail(error, what + ": bad offset " + std::to_string(offset) + ", expected " +
                                   std::to_string(expectedOffset));
        }
        // This must pass before the bytes are copied below. A length of 0 is fine, even at the
        // very end of the pack.
        if (offset + length > size) {
            return Fail(error, what + ": truncated data: " + std::to_string(length) + " bytes at offset " +
                                   std::to_string(offset) + " run past the end of the pack (" + std::to_string(size) +
                                   " bytes)");
        }
        if (!seen.insert(BlockKey(space, id)).second) return Fail(error, what + ": duplicate id");
        PackBlock block;
        block.space = static_cast<BlockSpace>(space);
        block.id = id;
        block.kind = static_cast<BlockKind>(kind);
        block.name = name;
        block.bytes.assign(data + offset, data + offset + length);
        parsed.blocks.push_back(std::move(block));
        expectedOffset = offset + length;
    }
    // Each block was checked to end within size, so a difference here can only mean extra bytes,
    // and the subtraction cannot go negative.
    if (expectedOffset != size) {
        return Fail(error,
                    "trailing garbage: " + std::to_string(size - expectedOffset) + " bytes after the last block");
    }
    *pack = std::move(parsed);
    return true;
}

// Writes the header, one 48-byte entry per block, then the data in the same order. It checks
// nothing itself: the 32-bit casts hold because SavePackFile has already refused larger packs and
// duplicate ids.
std::vector<uint8_t> SerializePack(const Pack& pack) {
    std::vector<uint8_t> out(kPackMagic, kPackMagic + sizeof kPackMagic);
    AppendU32Le(&out, kPackVersion);
    AppendU32Le(&out, static_cast<uint32_t>(pack.blocks.size()));
    size_t offset = kPackHeaderSize + pack.blocks.size() * kPackEntrySize;
    for (const PackBlock& block : pack.blocks) {
        out.push_back(static_cast<uint8_t>(block.space));
        out.push_back(static_cast<uint8_t>(block.kind));
        out.push_back(0);
        out.push_back(0);
        AppendU32Le(&out, static_cast<uint32_t>(block.id));
        AppendU32Le(&out, static_cast<uint32_t>(offset));
        AppendU32Le(&out, static_cast<uint32_t>(block.bytes.size()));
        // Zero-filled, and at most 31 bytes are copied, so the field always ends in a NUL and its
        // unused tail is zero.
        uint8_t name[kPackNameSize] = {};
        std::memcpy(name, block.name.data(), std::min(block.name.size(), kPackNameSize - 1));
        out.insert(out.end(), name, name + kPackNameSize);
        offset += block.bytes.size();
    }
    for (const PackBlock& block : pack.blocks) out.insert(out.end(), block.bytes.begin(), block.bytes.end());
    return out;
}

bool LoadPackFile(const std::string& path, Pack* pack, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes, error)) return false;
    // An empty file gives size 0, which ParsePack refuses before it touches the data pointer. The
    // path is added only to parse errors, as ReadWholeFile already names it in its own.
    if (!ParsePack(bytes.data(), bytes.size(), pack, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool SavePackFile(const std::string& path, const Pack& pack, std::string* error) {
    // Refuse what the loader would refuse, rather than write a pack that
    // cannot be read back.
    uint64_t size = kPackHeaderSize + pack.blocks.size() * kPackEntrySize;
    // Catches duplicates in packs whose block list was filled without PutBlock.
    std::unordered_set<uint64_t> seen;
    seen.reserve(pack.blocks.size());
    for (size_t i = 0; i < pack.blocks.size(); ++i) {
        const PackBlock& block = pack.blocks[i];
        size += block.bytes.size();
        const auto space = static_cast<uint8_t>(block.space);
        if (!seen.insert(BlockKey(space, block.id)).second) {
            *error = "cannot write " + path + ": " + Describe(i, space, block.id) + ": duplicate id";
            return false;
        }
    }
    // Offsets and lengths are stored in 32 bits. Limiting the total size keeps every one of them
    // in range, as none can exceed the total.
    if (size > UINT32_MAX) {
        *error = "cannot write " + path + ": a pack holds at most 4 GiB";
        return false;
    }
    return WriteFileAtomically(path, SerializePack(pack), error);
}

}  // namespace sontra52::tools

// Drives whole sequences through the public entry points, the way a printer
// driver does, over blocks made by the resource builders.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sontra52.h"

namespace sontra52::testing {

// The blocks a host keeps, by requested id.
struct BlockStore {
    std::map<int32_t, std::vector<uint8_t>> blocks;
    void Put(int32_t id, std::vector<uint8_t> bytes) { blocks[id] = std::move(bytes); }
    void Put(int32_t id, const std::string& text) { blocks[id] = std::vector<uint8_t>(text.begin(), text.end()); }
    const uint8_t* Find(int32_t id) const;
};

// A store for one print mode: a matching index (table id 10, id list 20),
// a colour table with `channels` channels on a 9-point grid, id list, grid
// (30) and a W x H permutation matrix (40) for every resolution class.
BlockStore StandardStore(const PrintMode& mode, int channels, int matrixWidth = 32, int matrixHeight = 16);

// Channels the engines of this mode read: 1 gray, 4 two-level colour, 6 colour.
int ChannelsFor(const PrintMode& mode);

struct HostPair {
    CmInstance* cm = nullptr;
    HalftoneInstance* halftone = nullptr;
    int32_t result = 0;  // first non-zero result, 0 when both sequences ended
    ~HostPair();
};

// Runs both sequences; on failure pair.result holds the code.
void OpenPair(const BlockStore& store, const ColorSettings& settings, const PrintMode& mode, HostPair* pair);

// Halftones a synthetic page (smooth gradients with a little texture) of
// mode.lineWidth x rows and returns all plane bytes, row after row.
std::vector<uint8_t> HalftonePage(HalftoneInstance* halftone, const PrintMode& mode, uint32_t rows);

}  // namespace sontra52::testing

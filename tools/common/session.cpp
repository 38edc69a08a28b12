#include "common/session.h"

#include <chrono>

#include "common/result_codes.h"
#include "pack/resource_blocks.h"

namespace sontra52::tools {
namespace {

// A sequence that keeps asking is a fault of the pack or the library; no real
// sequence needs more than a handful of blocks.
constexpr int kMaxRequests = 64;

struct TableEntry {
    int32_t id;
    const void* block;
};

// The ResourceTable: a count, then (id, address) pairs in the header's layout.
void BuildResourceTable(const std::vector<TableEntry>& entries, std::vector<unsigned char>* storage) {
    const size_t slots = entries.empty() ? 1 : entries.size();
    storage->assign(sizeof(ResourceTable) + (slots - 1) * sizeof(ResourceEntry), 0);
    auto* table = reinterpret_cast<ResourceTable*>(storage->data());
    table->count = static_cast<int32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        table->entries[i].id = entries[i].id;
        table->entries[i].block = entries[i].block;
    }
}

std::string Failed(const char* call, int32_t id, int32_t code) {
    return std::string(call) + " with block " + std::to_string(id) + " failed with " + DescribeResult(code);
}

// Feeds requested blocks until next is -1. setResource is the sized call of
// one family; askedBy names the call that wrote the first id.
template <typename Instance, typename SetResource>
bool FeedSequence(const Pack& pack, Instance* instance, SetResource setResource, const char* callName,
                  std::string askedBy, int32_t next, Session* session, std::string* error) {
    for (int request = 0; next != SONTRA52_NO_MORE_RESOURCES; ++request) {
        if (request == kMaxRequests) {
            *error = std::string(callName) + " kept asking for blocks (more than 64)";
            return false;
        }
        const PackBlock* block = FindBlock(pack, BlockSpace::Requested, next);
        if (block == nullptr) {
            *error = "the pack has no block " + std::to_string(next) + " (asked for by " + askedBy + ")";
            return false;
        }
        session->requested.push_back(next);
        const int32_t id = next;
        const int32_t code =
            setResource(instance, block->bytes.data(), static_cast<uint32_t>(block->bytes.size()), &next);
        if (code != SONTRA52_OK) {
            *error = Failed(callName, id, code);
            return false;
        }
        askedBy = std::string(callName) + " after block " + std::to_string(id);
    }
    return true;
}

}  // namespace

int PlaneCount(const PrintMode& mode) {
    if (mode.inkSet == 0) return 1;
    return mode.halftoneMethod == 0 ? 4 : 6;
}

bool OpenSession(const Pack& pack, const SessionOptions& options, Session* session, std::string* error) {
    *session = Session{};
    session->mode = options.mode;
    session->gammaValue = options.gamma;

    std::vector<TableEntry> entries;
    // The library reads these blocks as far as their format implies, without
    // a length: each is checked whole before it goes into the table.
    const auto take = [&](const PackBlock* block) {
        std::string why;
        if (!CheckTableBlock(block->id, block->bytes, &why)) {
            *error = "table block " + std::to_string(block->id) + ": " + why;
            return false;
        }
        entries.push_back({block->id, block->bytes.data()});
        return true;
    };
    if (options.gamma != 0) {
        entries.push_back({SONTRA52_RES_GAMMA, &session->gammaValue});
    } else if (const PackBlock* gamma = FindBlock(pack, BlockSpace::Table, SONTRA52_RES_GAMMA)) {
        if (!take(gamma)) return false;
    }
    for (int32_t id : {SONTRA52_RES_CURVE_TABLE, SONTRA52_RES_CHANNEL_TABLE}) {
        const PackBlock* block = FindBlock(pack, BlockSpace::Table, id);
        if (block != nullptr && !take(block)) return false;
    }
    if (options.calibrate) {
        const PackBlock* header = FindBlock(pack, BlockSpace::Table, SONTRA52_RES_CALIBRATION);
        if (header == nullptr) {
            *error = "the pack has no calibration header (table block 512) for --calibrate";
            return false;
        }
        if (!take(header)) return false;
    }
    BuildResourceTable(entries, &session->resourceTable);

    // The library reads the table during the whole colour-matching sequence,
    // so it lives in the session until OpenSession returns.
    ColorSettings settings = options.settings;
    settings.resources = reinterpret_cast<const ResourceTable*>(session->resourceTable.data());

    using Clock = std::chrono::steady_clock;
    const auto colourStart = Clock::now();
    int32_t next = 0;
    int32_t code = CmNew(&settings, &session->mode, 0, &next, &session->cm);
    if (code != SONTRA52_OK) {
        session->cm = nullptr;
        *error = "CmNew failed with " + DescribeResult(code);
        return false;
    }
    if (!FeedSequence(pack, session->cm, CmSetResourceSized, "CmSetResource", "CmNew", next, session, error)) {
        CloseSession(session);
        return false;
    }
    session->lut = CmGetLut(session->cm);
    const auto halftoneStart = Clock::now();
    session->colourSetupSeconds = std::chrono::duration<double>(halftoneStart - colourStart).count();

    // The halftone copy of the CmLut still points into the CmInstance's grid
    // until its grid step has run: the CmInstance stays open meanwhile (and
    // after, until CloseSession).
    code = HalftoneNew(&session->mode, session->lut, 0, &next, &session->halftone);
    if (code != SONTRA52_OK) {
        // 513 for a sourceFormat/inkSet disagreement leaves an instance behind.
        *error = "HalftoneNew failed with " + DescribeResult(code);
        CloseSession(session);
        return false;
    }
    const size_t colourBlocks = session->requested.size();
    if (!FeedSequence(pack, session->halftone, HalftoneSetResourceSized, "HalftoneSetResource",
                      "HalftoneNew (the colour table's halftone id)", next, session, error)) {
        CloseSession(session);
        return false;
    }
    session->halftoneSetupSeconds = std::chrono::duration<double>(Clock::now() - halftoneStart).count();
    // Without the id list, the grid and the matrix the instance has no tables
    // and must not halftone (a profile record with halftone id 0, or an empty
    // id list).
    const size_t halftoneBlocks = session->requested.size() - colourBlocks;
    if (halftoneBlocks < 3) {
        *error = "the halftone sequence ended after " + std::to_string(halftoneBlocks) +
                 " blocks, before a dither matrix (the profile record or id list names no halftone resources)";
        CloseSession(session);
        return false;
    }
    return true;
}

void CloseSession(Session* session) {
    if (session->halftone != nullptr) HalftoneDelete(session->halftone);
    if (session->cm != nullptr) CmDelete(session->cm);
    session->halftone = nullptr;
    session->cm = nullptr;
    session->lut = nullptr;
}

}  // namespace sontra52::tools

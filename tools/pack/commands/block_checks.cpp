/*
 * Collects the faults of a pack in two passes over its blocks. The first tests where a block sits,
 * whether its id can be used there, and its content through CheckBlock; the second follows the ids
 * from indexes, id lists and the calibration header to their targets. Messages go into one shared
 * list, and checking continues after a fault. The second pass decodes blocks again and quietly
 * leaves those that fail, because the first pass has already reported them.
 */
#include "pack/commands/block_checks.h"

#include <set>

#include "common/profile_index_text.h"
#include "internal/sontra52_blocks.h"
#include "pack/color_table_block.h"
#include "pack/resource_blocks.h"
#include "sontra52.h"

namespace sontra52::tools {
namespace {

using blocks::kCalibrationIndexId;
using blocks::kCurrentLevelsId;
using blocks::kProfileIndexId;
using blocks::kRowMapId;
constexpr int32_t kGammaId = SONTRA52_RES_GAMMA;
constexpr int32_t kCurveTableId = SONTRA52_RES_CURVE_TABLE;
constexpr int32_t kChannelTableId = SONTRA52_RES_CHANNEL_TABLE;
constexpr int32_t kCalibrationHeaderId = SONTRA52_RES_CALIBRATION;

// Kinds the library finds at one fixed place.
struct FixedPlace {
    BlockKind kind;
    BlockSpace space;
    int32_t id;
};
// CheckPackBlocks reads this table in both directions: a listed kind must sit at its place, and a
// listed place must hold its kind. Kinds absent from the table, such as colour tables, are not
// tied to one id here.
constexpr FixedPlace kFixedPlaces[] = {
    {BlockKind::ProfileIndex, BlockSpace::Requested, kProfileIndexId},
    {BlockKind::CalibrationIndex, BlockSpace::Requested, kCalibrationIndexId},
    {BlockKind::CalibrationRowMap, BlockSpace::Requested, kRowMapId},
    {BlockKind::CurrentLevels, BlockSpace::Requested, kCurrentLevelsId},
    {BlockKind::Gamma, BlockSpace::Table, kGammaId},
    {BlockKind::CurveTable, BlockSpace::Table, kCurveTableId},
    {BlockKind::ChannelTable, BlockSpace::Table, kChannelTableId},
    {BlockKind::CalibrationHeader, BlockSpace::Table, kCalibrationHeaderId},
};

// Parses the index, then requires the three names of each record to appear in the index's own
// lists. It stops at the first record that fails, so one call yields one message.
bool ReadIndex(const PackBlock& block, ProfileIndex* index, std::string* error) {
    if (!ParseProfileIndexText(block.bytes.data(), block.bytes.size(), index, error)) return false;
    for (size_t i = 0; i < index->records.size(); ++i) {
        const ProfileRecord& r = index->records[i];
        // An unlisted name gets position 0 in the library and matches silently.
        const auto listed = [](const std::vector<std::string>& list, const std::string& name) {
            for (const std::string& entry : list) {
                if (entry == name) return true;
            }
            return false;
        };
        // The chain gives the first missing name in the order method, medium, mode; nullptr means
        // all three are listed.
        const char* missing = !listed(index->methodNames, r.methodName)   ? "method"
                              : !listed(index->mediumNames, r.mediumName) ? "medium"
                              : !listed(index->modeNames, r.modeName)     ? "mode"
                                                                          : nullptr;
        if (missing != nullptr) {
            *error = "record " + std::to_string(i + 1) + ": " + missing + " name not in its list";
            return false;
        }
    }
    return true;
}

// Faults of the references from one block to others.
class ReferenceChecker {
public:
    ReferenceChecker(const Pack& pack, std::vector<std::string>* faults) : pack_(pack), faults_(faults) {}

    // Targets are sought in the requested space only, so a block with the same id in the resource
    // table does not satisfy a reference. A missing target and one of the wrong kind give
    // different messages.
    void Expect(const std::string& from, int32_t id, BlockKind kind) {
        const PackBlock* target = FindBlock(pack_, BlockSpace::Requested, id);
        if (target == nullptr) {
            faults_->push_back(from + ": refers to block " + std::to_string(id) + ", which the pack lacks");
        } else if (target->kind != kind) {
            faults_->push_back(from + ": refers to block " + std::to_string(id) + " as a " + KindName(kind) +
                               ", but it is a " + KindName(target->kind));
        }
    }

private:
    // Held by reference, so the pack and the fault list must outlive the checker.
    const Pack& pack_;
    std::vector<std::string>* faults_;
};

// Checks that the table ids, and for the profile index also the halftone ids, lead to blocks of
// the right kind.
void CheckProfileIndexReferences(const Pack& pack, const PackBlock& block, std::vector<std::string>* faults) {
    ProfileIndex index;
    std::string error;
    if (!ReadIndex(block, &index, &error)) return;  // reported by CheckBlock
    ReferenceChecker refs(pack, faults);
    const std::string label = BlockLabel(block.space, block.id);
    // The block's id, not its kind, decides whether table ids must name curve sets or colour
    // tables.
    const bool calibration = block.id == kCalibrationIndexId;
    std::set<int32_t> tables;
    std::set<int32_t> idLists;
    for (size_t i = 0; i < index.records.size(); ++i) {
        const ProfileRecord& r = index.records[i];
        const std::string from = label + " record " + std::to_string(i + 1);
        // Such a record is not followed further, so its halftone id is not looked up from here.
        if (r.tableId == 0) {
            faults->push_back(from + ": table id 0 reads as no match");
            continue;
        }
        // Each missing id is reported once, at its first record.
        if (tables.insert(r.tableId).second) {
            refs.Expect(from, r.tableId, calibration ? BlockKind::CurveSet : BlockKind::ColorTable);
        }
        // A halftone id of -1 is not a reference and is passed over. Calibration records are not
        // checked for halftone ids at all.
        if (!calibration && r.halftoneId != -1 && idLists.insert(r.halftoneId).second) {
            refs.Expect(from, r.halftoneId, BlockKind::HalftoneIdList);
        }
    }
}

// Position decides the expected kind: the first id must name a grid and every later one a dither
// matrix, including those past the fourth.
void CheckIdListReferences(const Pack& pack, const PackBlock& block, std::vector<std::string>* faults) {
    std::vector<int32_t> ids;
    std::string error;
    if (!DecodeIdList(block.bytes, &ids, &error)) return;
    ReferenceChecker refs(pack, faults);
    const std::string label = BlockLabel(block.space, block.id);
    // A short list is reported, yet the ids it does have are still followed below.
    if (ids.size() < 4) {
        faults->push_back(label + ": lists " + std::to_string(ids.size()) +
                          " ids; a grid and three matrices (equal, x = 2y, 1440 x 720) are needed");
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        refs.Expect(label + " position " + std::to_string(i), ids[i],
                    i == 0 ? BlockKind::HalftoneGrid : BlockKind::DitherMatrix);
    }
}

// Checks the blocks that depend on the calibration header. Their sizes can only be judged here,
// because the channel count comes from the number of levels in the header.
void CheckCalibration(const Pack& pack, const PackBlock& header, std::vector<std::string>* faults) {
    CalibrationHeader decoded;
    std::string error;
    if (!DecodeCalibrationHeader(header.bytes, &decoded, &error)) return;
    const size_t channels = decoded.levels.size();
    const std::string label = BlockLabel(header.space, header.id);
    ReferenceChecker refs(pack, faults);
    // These three calls report a missing block or a wrong kind. The lookups below therefore skip
    // an absent block without a second message, but they do test the bytes of one whose kind is
    // wrong.
    refs.Expect(label, kRowMapId, BlockKind::CalibrationRowMap);
    refs.Expect(label, kCurrentLevelsId, BlockKind::CurrentLevels);
    refs.Expect(label, kCalibrationIndexId, BlockKind::CalibrationIndex);
    if (const PackBlock* rows = FindBlock(pack, BlockSpace::Requested, kRowMapId)) {
        if (!CheckRowMap(rows->bytes, channels, &error))
            faults->push_back(BlockLabel(rows->space, rows->id) + ": " + error);
    }
    if (const PackBlock* levels = FindBlock(pack, BlockSpace::Requested, kCurrentLevelsId)) {
        // A header with 6 levels calls for 6 current levels.
        if (!CheckFixedLength(levels->bytes, channels, "current levels", &error)) {
            faults->push_back(BlockLabel(levels->space, levels->id) + ": " + error + " (the header's channels)");
        }
    }
}

}  // namespace

std::string BlockLabel(BlockSpace space, int32_t id) {
    return std::string(SpaceName(space)) + " " + std::to_string(id);
}

// Chooses the rule by the block's declared kind and ignores its id, so a misplaced block still has
// its content checked.
std::string CheckBlock(const PackBlock& block) {
    std::string error;
    bool ok = true;
    switch (block.kind) {
        case BlockKind::ProfileIndex:
        case BlockKind::CalibrationIndex: {
            ProfileIndex index;
            ok = ReadIndex(block, &index, &error);
            break;
        }
        case BlockKind::ColorTable: {
            ColorTable table;
            ok = DecodeColorTable(block.bytes, &table, &error);
            break;
        }
        case BlockKind::HalftoneIdList: {
            std::vector<int32_t> ids;
            ok = DecodeIdList(block.bytes, &ids, &error);
            break;
        }
        case BlockKind::HalftoneGrid: {
            std::vector<uint8_t> points;
            ok = DecodeGrid(block.bytes, &points, &error);
            break;
        }
        case BlockKind::DitherMatrix: {
            DitherMatrix matrix;
            ok = DecodeMatrix(block.bytes, &matrix, &error);
            break;
        }
        case BlockKind::CurveSet:
            ok = CheckCurveSet(block.bytes, &error);
            break;
        case BlockKind::CalibrationHeader:
            // The id passed is the fixed one for the kind, not block.id, so the right rule applies
            // even where the block sits at another id.
            ok = CheckTableBlock(kCalibrationHeaderId, block.bytes, &error);
            break;
        case BlockKind::Gamma:
            ok = CheckTableBlock(kGammaId, block.bytes, &error);
            break;
        case BlockKind::CurveTable:
            ok = CheckTableBlock(kCurveTableId, block.bytes, &error);
            break;
        case BlockKind::ChannelTable:
            ok = CheckTableBlock(kChannelTableId, block.bytes, &error);
            break;
        // Both kinds come back as passing from here; CheckCalibration tests them once a header has
        // been decoded.
        case BlockKind::CalibrationRowMap:  // need the header's channel count
        case BlockKind::CurrentLevels:
            break;
        case BlockKind::Unknown:
            return "block of unknown kind: nothing to check it against";
    }
    // Only ok decides the outcome, so text left in error by a successful check would not be
    // reported.
    return ok ? std::string() : error;
}

// Faults of the blocks themselves come first in the result, in pack order, and the reference
// faults follow.
std::vector<std::string> CheckPackBlocks(const Pack& pack) {
    std::vector<std::string> faults;
    for (const PackBlock& block : pack.blocks) {
        const std::string label = BlockLabel(block.space, block.id);
        for (const FixedPlace& place : kFixedPlaces) {
            const bool kindMatches = block.kind == place.kind;
            const bool placeMatches = block.space == place.space && block.id == place.id;
            // The two flags differ when exactly one of kind and place fits. A gamma block at
            // requested 5 is told where it must be, while a colour table at the gamma id is told
            // what belongs there. A listed kind sitting at another listed kind's place gets both
            // messages.
            if (kindMatches != placeMatches) {
                faults.push_back(placeMatches ? label + ": holds a " + std::string(KindName(block.kind)) +
                                                    ", the library expects a " + KindName(place.kind) + " here"
                                              : label + ": a " + std::string(KindName(block.kind)) + " must be " +
                                                    BlockLabel(place.space, place.id));
            }
        }
        // Unknown kinds are left out because CheckBlock gives them a message of their own.
        if (block.space == BlockSpace::Table && block.kind != BlockKind::Unknown && block.id != kGammaId &&
            block.id != kCurveTableId && block.id != kChannelTableId && block.id != kCalibrationHeaderId) {
            faults.push_back(label + ": the library looks up no such resource-table id");
        }
        // Grids and matrices are reached through id lists, whose signed 16-bit entries end at
        // 32767; a matrix stored as 40000 could not be listed.
        if (block.space == BlockSpace::Requested &&
            (block.kind == BlockKind::HalftoneGrid || block.kind == BlockKind::DitherMatrix) &&
            (block.id < 0 || block.id > 32767)) {
            faults.push_back(label + ": id lists hold 16-bit ids, so this block cannot be named");
        }
        const std::string error = CheckBlock(block);
        if (!error.empty()) faults.push_back(label + ": " + error);
    }
    // A profile index is required in every pack, so even an empty pack yields this fault.
    const PackBlock* index = FindBlock(pack, BlockSpace::Requested, kProfileIndexId);
    if (index == nullptr) faults.push_back("the pack has no profile index (requested 0)");
    for (const PackBlock& block : pack.blocks) {
        if (block.kind == BlockKind::ProfileIndex || block.kind == BlockKind::CalibrationIndex) {
            CheckProfileIndexReferences(pack, block, &faults);
        } else if (block.kind == BlockKind::HalftoneIdList) {
            CheckIdListReferences(pack, block, &faults);
        } else if (block.kind == BlockKind::CalibrationHeader) {
            CheckCalibration(pack, block, &faults);
        }
    }
    return faults;
}

}  // namespace sontra52::tools

/*
 * Collects one 256-byte correction curve per ink channel and passes the finished colour table
 * through them. Four blocks arrive in a fixed order: row map, current levels, index and curve set.
 * Each step checks its block, stores what later steps need in the calibration record, and names
 * the next block to the host. The steps leave the table itself alone; only CalibrationApply
 * changes it, and the caller must run that after the last block and before it deletes the record.
 */
#include "cm/calibration.h"

#include <cstring>

#include "cm/index_reader.h"
#include "cm/profile_index.h"
#include "internal/sontra52_blocks.h"

namespace sontra52 {
namespace {

using blocks::kCalibrationIndexId;
using blocks::kCurrentLevelsId;
using blocks::kRowMapId;

// The per-channel arrays of the record hold this many channels.
using blocks::kMaxCalibrationChannels;
constexpr uint32_t kCurveSize = 256;
constexpr uint32_t kCurveCount = blocks::kCurveSetCurves;
// Half of the offset added in TakeCurves: a difference of 0 gives (0 + 20) / 2 = 10.
constexpr int32_t kNeutralCurve = 10;  // chosen when the two levels agree

constexpr uint8_t kRecordEnd = 254;
constexpr uint8_t kMapEnd = 255;
constexpr uint32_t kMaxRecordLength = 20;  // bytes before a record's 254

constexpr uint8_t kLowestLevel = blocks::kCalibrationLevelLow;
constexpr uint8_t kHighestLevel = blocks::kCalibrationLevelHigh;

enum CalibrationState : int32_t {
    kExpectRowMap = 1,
    kExpectCurrentLevels = 2,
    kExpectIndex = 3,
    kExpectCurves = 4,
};

const uint8_t* CalibrationHeader(const ColorSettings& settings) {
    const ResourceTable* table = settings.resources;
    if (table == nullptr || table->count == 0) return nullptr;
    // The settings copy holds only the address of the host's resource table, so the table and its
    // header block must still be valid when the row map arrives.
    return static_cast<const uint8_t*>(ResourceLookup(table, SONTRA52_RES_CALIBRATION));
}

// Magic "CW:", a code byte, one level of 30..70 per channel, then 254 255.
bool HeaderIsValid(const uint8_t* header, uint32_t channels) {
    // With 4 channels the levels lie at 4..7, the 254 at 8 and the 255 at 9. The channel count
    // comes from the loaded colour table, so the header has to match that table.
    if (header == nullptr || header[0] != 'C' || header[1] != 'W' || header[2] != ':') return false;
    for (uint32_t i = 0; i < channels; ++i) {
        if (header[4 + i] < kLowestLevel || header[4 + i] > kHighestLevel) return false;
    }
    return header[4 + channels] == kRecordEnd && header[5 + channels] == kMapEnd;
}

uint32_t Channels(const CalibrationInstance* calibration) {
    return static_cast<uint32_t>(calibration->instance->lut->channels);
}

// Records of code byte, row numbers and 254, ended by 255. The last record
// for the header's code sets the rows; it must name a row below C for every
// channel. A record longer than kMaxRecordLength is rejected with 768, a map
// that runs out of a block of known size with 514.
int32_t ReadRowMap(CalibrationInstance* calibration, ResourceBlock block, uint8_t code) {
    const uint32_t channels = Channels(calibration);
    uint32_t at = 0;
    for (;;) {
        if (!Fits(block, at, 1)) return SONTRA52_ERR_ARG2;
        const uint8_t recordCode = block.data[at];
        if (recordCode == kMapEnd) return SONTRA52_OK;
        const uint32_t rowsAt = at + 1;
        uint32_t end = rowsAt;
        for (;;) {
            // The count includes the code byte, so a record may carry at most 19 row numbers. The
            // test precedes the read, which bounds the search for 254 even when the block's size
            // is unknown.
            if (end - at >= kMaxRecordLength + 1) return SONTRA52_ERR_SEQUENCE;
            if (!Fits(block, end, 1)) return SONTRA52_ERR_ARG2;
            if (block.data[end] == kRecordEnd) break;
            ++end;
        }
        if (recordCode == code) {
            // Row numbers beyond the channel count are ignored; too few would leave a channel
            // without a row.
            if (end - rowsAt < channels) return SONTRA52_ERR_SEQUENCE;
            for (uint32_t i = 0; i < channels; ++i) {
                // curveRow later becomes an offset into curves, which has exactly one row per
                // channel, so a larger number would write past its end.
                if (block.data[rowsAt + i] >= channels) return SONTRA52_ERR_SEQUENCE;
            }
            std::memcpy(calibration->curveRow, block.data + rowsAt, channels);
        }
        at = end + 1;
    }
}

int32_t TakeRowMap(CalibrationInstance* calibration, ResourceBlock block, int32_t* next) {
    const uint8_t* header = CalibrationHeader(calibration->settings);
    if (header == nullptr) return SONTRA52_ERR_SEQUENCE;
    std::memcpy(calibration->headerLevels, header + 4, Channels(calibration));
    // Channel i starts on row i, and that stays so when the map has no record for the header's
    // code.
    for (uint32_t i = 0; i < kMaxCalibrationChannels; ++i) calibration->curveRow[i] = static_cast<uint8_t>(i);
    const int32_t rc = ReadRowMap(calibration, block, header[3]);
    if (rc != SONTRA52_OK) return rc;
    calibration->state = kExpectCurrentLevels;
    *next = kCurrentLevelsId;
    return SONTRA52_OK;
}

int32_t TakeCurrentLevels(CalibrationInstance* calibration, ResourceBlock block, int32_t* next) {
    const uint32_t channels = Channels(calibration);
    if (!Fits(block, 0, channels)) return SONTRA52_ERR_ARG2;
    std::memcpy(calibration->blockLevels, block.data, channels);
    calibration->state = kExpectIndex;
    *next = kCalibrationIndexId;
    return SONTRA52_OK;
}

int32_t TakeIndex(CalibrationInstance* calibration, ResourceBlock block, int32_t* next) {
    if (!TextEndsInside(block)) return SONTRA52_ERR_ARG2;
    calibration->state = kExpectCurves;
    // This changes the shared instance, not the calibration record, and must come before
    // SelectProfile is given that instance. Nothing here restores the earlier mode.
    calibration->instance->matchMode = 0;
    const int32_t curveSetId = SelectProfile(calibration->instance, block);
    *next = curveSetId;
    // The selected id is already in next at this point, so on failure the host sees 0 or a
    // negative value there and has to go by the result code.
    if (curveSetId == 0) return SONTRA52_ERR_SEQUENCE;
    if (curveSetId < 0) return SONTRA52_ERR_ALLOC;
    return SONTRA52_OK;
}

int32_t TakeCurves(CalibrationInstance* calibration, ResourceBlock block, int32_t* next) {
    if (!Fits(block, 0, kCurveCount * kCurveSize)) return SONTRA52_ERR_ARG2;
    const uint32_t channels = Channels(calibration);
    // Levels within 2 of each other in every channel need no correction.
    bool allClose = true;
    for (uint32_t i = 0; i < channels; ++i) {
        const int32_t difference = calibration->headerLevels[i] - calibration->blockLevels[i];
        if (difference >= 3 || difference <= -3) allClose = false;
    }
    // Equal levels make every channel pick curve 10. One channel with a difference of 3 or more
    // turns this off for all of them, including those that are close.
    if (allClose) std::memcpy(calibration->headerLevels, calibration->blockLevels, channels);

    for (uint32_t i = 0; i < channels; ++i) {
        // Every 2 levels of difference move the choice by one curve. A reference of 50 against a
        // current 44 gives (6 + 20) / 2 = 13; 30 against 60 gives -10 / 2 = -5, which is raised to
        // 0. Current levels are not range-checked when read, so the two limits keep k inside the
        // curve set.
        int32_t k = (calibration->headerLevels[i] - calibration->blockLevels[i] + 2 * kNeutralCurve) / 2;
        if (k < 0) k = 0;
        if (k > static_cast<int32_t>(kCurveCount) - 1) k = static_cast<int32_t>(kCurveCount) - 1;
        // curveRow turns the header's channel order into the table's: with rows 3, 0, 1, 2 the
        // first level pair corrects the table's fourth channel.
        std::memcpy(calibration->curves + calibration->curveRow[i] * kCurveSize,
                    block.data + static_cast<uint32_t>(k) * kCurveSize, kCurveSize);
    }
    *next = SONTRA52_NO_MORE_RESOURCES;
    return SONTRA52_OK;
}

}  // namespace

// The table must already be loaded, since its channel count sizes the curves. On success the
// caller owns the record even when next is -1, and must then delete it. On failure neither output
// is written.
int32_t CalibrationNew(CmInstance* instance, const ColorSettings* settings, const PrintMode* printMode, int32_t* next,
                       CalibrationInstance** calibration) {
    const uint32_t channels = static_cast<uint32_t>(instance->lut->channels);
    Block selfBlock;
    void* selfAddress;
    int32_t rc = ObtainBlock(sizeof(CalibrationInstance), true, &selfBlock, &selfAddress);
    if (rc != SONTRA52_OK) return rc;
    Block curvesBlock;
    void* curvesAddress;
    rc = ObtainBlock(channels * kCurveSize, true, &curvesBlock, &curvesAddress);
    if (rc != SONTRA52_OK) {
        ReleaseBlock(selfBlock);
        return rc;
    }

    auto* record = static_cast<CalibrationInstance*>(selfAddress);
    record->selfBlock = selfBlock;
    record->curvesBlock = curvesBlock;
    record->curves = static_cast<uint8_t*>(curvesAddress);
    std::memcpy(&record->settings, settings, sizeof(ColorSettings));
    std::memcpy(&record->printMode, printMode, sizeof(PrintMode));
    record->instance = instance;
    *calibration = record;

    *next = SONTRA52_NO_MORE_RESOURCES;
    if (HeaderIsValid(CalibrationHeader(*settings), channels)) {
        record->state = kExpectRowMap;
        *next = kRowMapId;
    }
    return SONTRA52_OK;
}

int32_t CalibrationSetResource(CalibrationInstance* calibration, ResourceBlock block, int32_t* next) {
    // The per-channel arrays cannot serve a table of more channels.
    const uint32_t channels = Channels(calibration);
    if (channels == 0 || channels > kMaxCalibrationChannels) return SONTRA52_ERR_SEQUENCE;
    // The record's own state decides which block is due; the counter in the colour-matching
    // instance plays no part here.
    switch (calibration->state) {
        case kExpectRowMap:
            return TakeRowMap(calibration, block, next);
        case kExpectCurrentLevels:
            return TakeCurrentLevels(calibration, block, next);
        case kExpectIndex:
            return TakeIndex(calibration, block, next);
        case kExpectCurves:
            return TakeCurves(calibration, block, next);
        default:
            return SONTRA52_ERR_SEQUENCE;
    }
}

// Must run once per table, since a second pass would correct values that are already corrected.
void CalibrationApply(const CalibrationInstance* calibration, CmLut* lut) {
    if (lut->table == nullptr) return;
    const uint32_t channels = static_cast<uint32_t>(lut->channels);
    const uint32_t nodes =
        static_cast<uint32_t>(lut->points0) * static_cast<uint32_t>(lut->points1) * static_cast<uint32_t>(lut->points2);
    uint8_t* byte = lut->table;
    for (uint32_t node = 0; node < nodes; ++node) {
        // Channels alternate byte by byte within a node, so l picks the row: a value of 40 in
        // channel 1 is replaced by curves[256 + 40].
        for (uint32_t l = 0; l < channels; ++l, ++byte) *byte = calibration->curves[l * kCurveSize + *byte];
    }
}

void CalibrationDelete(CalibrationInstance* calibration) {
    if (calibration == nullptr) return;
    // The handle of the curves lives in the record, so the record has to go last.
    ReleaseBlock(calibration->curvesBlock);
    ReleaseBlock(calibration->selfBlock);
}

}  // namespace sontra52

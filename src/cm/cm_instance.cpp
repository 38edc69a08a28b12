/*
 * Leads a colour-matching instance from the host's settings to a finished CmLut. CmNew copies the
 * settings, and CmSetResource then takes the profile index, the colour table and, if the host
 * supplied a valid header, the calibration blocks, in that order. The state field picks the step,
 * and next tells the host which block to bring. A failure or the end of the sequence closes it for
 * good, and CmDelete releases whatever was built so far.
 */
#include "cm/cm_instance.h"

#include <cstring>

#include "cm/bake.h"
#include "cm/calibration.h"
#include "cm/color_table.h"
#include "cm/gray_table.h"
#include "cm/index_reader.h"
#include "cm/profile_index.h"

namespace sontra52 {
namespace {

// The density curve serves one family of dither modes only.
bool WantsDensityCurve(const CmInstance* instance) {
    // The id is copied into the lut by LoadColorTable, so this may be asked only after the table
    // is loaded.
    const int32_t halftoneId = instance->lut->halftoneId;
    return halftoneId >= 300 && halftoneId <= 399 && instance->printMode.densityOption < 2 &&
           instance->printMode.halftoneMethod == 3;
}

void DeriveMatchMode(CmInstance* instance) {
    ColorSettings& settings = instance->settings;
    PrintMode& mode = instance->printMode;
    // Only the instance's copies change, never the host's records. Method 0 becomes 3 with colour
    // mode 2, which gives match mode 4 unless a later rule overrides it.
    if (mode.halftoneMethod == 0) {
        mode.halftoneMethod = 3;
        settings.colorMode = 2;
    }
    instance->matchMode = static_cast<int16_t>(settings.colorMode == 2 ? 4 : settings.colorMode);
    // The order of the tests matters: colour adjustment 1 keeps match mode 4 even when the source
    // format is 0.
    if (settings.colorAdjust == 1) {
        instance->matchMode = 4;
    } else if (settings.colorAdjust == 4) {
        instance->matchMode = 0;
        settings.colorMode = 0;
    } else if (mode.sourceFormat == 0) {
        instance->matchMode = 0;
    }
}

int32_t TakeProfileIndex(CmInstance* instance, ResourceBlock data, int32_t* next) {
    // The state moves on before any check; a failure below does no harm, because CmSetResource
    // then ends the sequence.
    instance->state = kCmExpectTable;
    if (!TextEndsInside(data)) return SONTRA52_ERR_ARG2;
    const int32_t tableId = SelectProfile(instance, data);
    *next = tableId;
    if (tableId == 0) return SONTRA52_ERR_SEQUENCE;
    if (tableId < 0) return SONTRA52_ERR_ALLOC;
    return SONTRA52_OK;
}

int32_t TakeColorTable(CmInstance* instance, ResourceBlock data, int32_t* next) {
    instance->state = kCmExpectCalibration;
    int32_t rc = LoadColorTable(instance, data);
    if (rc != SONTRA52_OK) return rc;

    // The setup conversions read four-byte pixels whose first byte is unused.
    instance->pixelStride = 4;
    instance->channelOffset[0] = 1;
    instance->channelOffset[1] = 2;
    instance->channelOffset[2] = 3;

    // Baking puts a new table block in place of the loaded one, so the steps after it work on the
    // baked grid.
    rc = BakeEnhancements(instance);
    if (rc != SONTRA52_OK) return rc;
    if (WantsDensityCurve(instance)) ApplyDensityCurve(instance);
    BuildGrayToBlack(instance);

    rc = CalibrationNew(instance, &instance->settings, &instance->printMode, next, &instance->calibration);
    // Without a valid calibration header the table is already final. Clearing the pointer keeps
    // CmDelete from releasing the record a second time.
    if (rc == SONTRA52_OK && *next == SONTRA52_NO_MORE_RESOURCES) {
        CalibrationDelete(instance->calibration);
        instance->calibration = nullptr;
    }
    return rc;
}

int32_t TakeCalibrationBlock(CmInstance* instance, ResourceBlock data, int32_t* next) {
    // Any state other than the first two leads here, so this is just a step count; the calibration
    // record knows which block is due.
    ++instance->state;
    const int32_t rc = CalibrationSetResource(instance->calibration, data, next);
    if (rc == SONTRA52_OK && *next == SONTRA52_NO_MORE_RESOURCES) {
        // The curves are applied only once all blocks are in, so a calibration that fails part-way
        // leaves the baked table unchanged.
        CalibrationApply(instance->calibration, instance->lut);
        CalibrationDelete(instance->calibration);
        instance->calibration = nullptr;
    }
    return rc;
}

}  // namespace

int32_t CmNew(const ColorSettings* settings, const PrintMode* printMode, int32_t /*reserved*/, int32_t* next,
              CmInstance** instance) {
    // Cleared before the argument check, so next holds 0 even when another argument is null.
    if (next != nullptr) *next = 0;
    if (settings == nullptr || printMode == nullptr || next == nullptr || instance == nullptr) {
        return SONTRA52_ERR_ARG1;
    }

    Block selfBlock;
    void* selfAddress;
    int32_t rc = ObtainBlock(sizeof(CmInstance), true, &selfBlock, &selfAddress);
    if (rc != SONTRA52_OK) return rc;
    auto* cm = static_cast<CmInstance*>(selfAddress);

    Block lutBlock;
    void* lutAddress;
    rc = ObtainBlock(sizeof(CmLut), true, &lutBlock, &lutAddress);
    if (rc != SONTRA52_OK) {
        ReleaseBlock(selfBlock);
        return rc;
    }

    cm->selfBlock = selfBlock;
    cm->lut = static_cast<CmLut*>(lutAddress);
    cm->lutBlock = lutBlock;
    // A second copy of the same handle; CmDelete releases the block once, through lutBlock.
    cm->lut->selfBlock = lutBlock;
    std::memcpy(&cm->settings, settings, sizeof(ColorSettings));
    std::memcpy(&cm->printMode, printMode, sizeof(PrintMode));
    DeriveMatchMode(cm);

    cm->state = kCmExpectIndex;
    *instance = cm;
    return SONTRA52_OK;
}

int32_t CmSetResource(CmInstance* instance, ResourceBlock data, int32_t* next) {
    // Missing arguments leave the state alone, so the host can repeat the call, whereas missing
    // data ends the sequence.
    if (instance == nullptr || next == nullptr) return SONTRA52_ERR_ARG1;
    // After the sequence ended, by success or failure, nothing is expected.
    if (instance->state == kCmEnded) return SONTRA52_ERR_SEQUENCE;
    if (data.data == nullptr) {
        instance->state = kCmEnded;
        return SONTRA52_ERR_ARG2;
    }

    int32_t rc;
    if (instance->state == kCmExpectIndex) {
        rc = TakeProfileIndex(instance, data, next);
    } else if (instance->state == kCmExpectTable) {
        rc = TakeColorTable(instance, data, next);
    } else {
        rc = TakeCalibrationBlock(instance, data, next);
    }
    if (rc != SONTRA52_OK || *next == SONTRA52_NO_MORE_RESOURCES) instance->state = kCmEnded;
    return rc;
}

// There is no check that the sequence is complete: before that, the host gets the record as far as
// it is filled.
CmLut* CmGetLut(CmInstance* instance) { return instance == nullptr ? nullptr : instance->lut; }

int32_t CmDelete(CmInstance* instance) {
    if (instance == nullptr) return SONTRA52_OK;
    // A calibration that failed part-way is still open; it goes too.
    CalibrationDelete(instance->calibration);
    // The table's handle is stored inside the lut, and the lut's inside the instance, so the
    // release runs from the inside out.
    if (instance->lut != nullptr) ReleaseBlock(instance->lut->tableBlock);
    ReleaseBlock(instance->lutBlock);
    ReleaseBlock(instance->selfBlock);
    return SONTRA52_OK;
}

}  // namespace sontra52

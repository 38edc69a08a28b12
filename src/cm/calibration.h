// Calibration: corrects every ink channel of the colour table by a curve
// chosen from the difference between the reference and the current ink levels.
#pragma once

#include <cstdint>

#include "cm/cm_instance.h"
#include "mem/resource_block.h"

struct CalibrationInstance {
    sontra52::Block selfBlock;
    sontra52::Block curvesBlock;
    uint8_t* curves;  // channels x 256 bytes, one correction curve per row
    ColorSettings settings;
    PrintMode printMode;
    int32_t state;
    CmInstance* instance;
    uint8_t headerLevels[20];
    uint8_t curveRow[20];
    uint8_t blockLevels[20];
};

namespace sontra52 {

// Creates the record and writes 980 to next when the host's resource table
// holds a valid calibration header, else -1. Returns 0, 257 or 258.
int32_t CalibrationNew(CmInstance* instance, const ColorSettings* settings, const PrintMode* printMode,
                       int32_t* next, CalibrationInstance** calibration);
// Consumes one calibration block. Returns 0, 257 or 768.
int32_t CalibrationSetResource(CalibrationInstance* calibration, ResourceBlock block, int32_t* next);
// Passes every byte of the colour table through its channel's curve.
void CalibrationApply(const CalibrationInstance* calibration, CmLut* lut);
// Releases the curves and the record. Null is allowed.
void CalibrationDelete(CalibrationInstance* calibration);

}  // namespace sontra52

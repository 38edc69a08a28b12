// The colour-matching instance: the host's two records, the state of the
// resource sequence and the CmLut it builds.
#pragma once

#include <cstdint>

#include "internal/sontra52_blocks.h"
#include "mem/memory.h"
#include "mem/resource_block.h"
#include "sontra52.h"

struct CalibrationInstance;

// Declared in the public header as opaque.
struct CmInstance {
    sontra52::Block selfBlock;
    ColorSettings settings;
    PrintMode printMode;
    int32_t state;
    CmLut* lut;
    sontra52::Block lutBlock;
    CalibrationInstance* calibration;
    int16_t matchMode;
    int16_t tableKind;
    int16_t pixelStride;
    int16_t channelOffset[3];
    int16_t dominantTrim[3];
    int16_t pairTrim[3];
    int16_t pairShift[3];
    int16_t saturationBoost;
    int32_t tableId;
    int32_t halftoneId;
};

namespace sontra52 {

// States of the resource sequence. Calibration steps count on from
// kExpectCalibration; kEnded marks a sequence that finished or failed.
enum CmState : int32_t {
    kCmExpectIndex = 1,
    kCmExpectTable = 2,
    kCmExpectCalibration = 3,
    kCmEnded = -1,
};

// Limits of a colour table that the library accepts: the axis tables hold 32
// positions, and baking converts a grid row of at most 32 nodes x 6 channels.
using blocks::kMaxGridPoints;
using blocks::kMaxTableChannels;

int32_t CmNew(const ColorSettings* settings, const PrintMode* printMode, int32_t reserved, int32_t* next,
              CmInstance** instance);
int32_t CmSetResource(CmInstance* instance, ResourceBlock data, int32_t* next);
CmLut* CmGetLut(CmInstance* instance);
int32_t CmDelete(CmInstance* instance);

}  // namespace sontra52

// Step 2: the LevelTable of a gray job, or the colour table resampled onto
// the grid that the colour engines address.
#include <cstring>

#include "halftone/grid_axis.h"
#include "halftone/grid_lookup.h"
#include "halftone/halftone_steps.h"
#include "halftone/slot_blocks.h"
#include "internal/sontra52_blocks.h"

namespace sontra52 {
namespace {

constexpr int32_t kGridResourcePoints = blocks::kGridBreakpoints;

// Channels the colour engines read per node: the two-level dither four, the
// six-plane dither and the colour error diffusion six.
int32_t EngineChannels(int32_t halftoneMethod) { return halftoneMethod == 0 ? 4 : 6; }

// The colour table a host hands over must be one that the interpolation can
// walk without leaving it: cubic, one valid axis, the channels the engine reads.
bool IsUsableSource(const CmLut& lut, int32_t halftoneMethod) {
    return lut.points1 == lut.points0 && lut.points2 == lut.points0 && IsValidAxis(lut.axis0, lut.points0) &&
           lut.channels == EngineChannels(halftoneMethod);
}

int32_t MakeLevelTable(HalftoneInstance* instance) {
    const int32_t rc = ObtainSlot(instance, kSlotLevelsOrTable, 256 * sizeof(int16_t), false);
    if (rc != SONTRA52_OK) return rc;
    auto* levels = static_cast<int16_t*>(instance->buffers[kSlotLevelsOrTable].address);
    for (int32_t i = 0; i < 256; ++i) levels[i] = instance->lut.grayToBlack[i];
    return SONTRA52_OK;
}

void SetGrid(CmLut& lut, const uint8_t* axis, int32_t points) {
    lut.points0 = lut.points1 = lut.points2 = points;
    std::memcpy(lut.axis0, axis, static_cast<size_t>(points));
    std::memcpy(lut.axis1, axis, static_cast<size_t>(points));
    std::memcpy(lut.axis2, axis, static_cast<size_t>(points));
}

// Reads the grid resource: a 16-bit count, then that many breakpoints.
int32_t ReadGridResource(CmLut& lut, ResourceBlock data) {
    if (data.data == nullptr || !Fits(data, 0, 2)) return SONTRA52_ERR_ARG2;
    const int32_t count = data.data[0] | data.data[1] << 8;
    if (count != kGridResourcePoints || !Fits(data, 2, kGridResourcePoints)) return SONTRA52_ERR_ARG2;
    const uint8_t* axis = data.data + 2;
    if (!IsValidAxis(axis, kGridResourcePoints)) return SONTRA52_ERR_ARG2;
    SetGrid(lut, axis, kGridResourcePoints);
    return SONTRA52_OK;
}

int32_t MakeResampledTable(HalftoneInstance* instance, ResourceBlock data) {
    const int32_t method = instance->printMode.halftoneMethod;
    const CmLut source = instance->lut;  // the grid as colour matching delivered it
    if (source.tableBlock == nullptr || source.table == nullptr || !IsUsableSource(source, method)) {
        ReleaseBuffers(instance);
        return SONTRA52_ERR_ARG1;
    }

    CmLut target = source;
    if (method == 0) {
        constexpr uint8_t kCorners[2] = {0, 255};
        SetGrid(target, kCorners, 2);
    } else {
        const int32_t rc = ReadGridResource(target, data);
        if (rc != SONTRA52_OK) {
            ReleaseBuffers(instance);
            return rc;
        }
    }

    // At most 32^3 nodes of 6 channels, so the size needs no overflow check.
    const auto bytes = static_cast<uint32_t>(target.points0 * target.points1 * target.points2 * target.channels);
    const int32_t rc = ObtainSlot(instance, kSlotLevelsOrTable, (bytes + 3) & ~3u, false);
    if (rc != SONTRA52_OK) return rc;
    target.tableBlock = nullptr;
    target.table = static_cast<uint8_t*>(instance->buffers[kSlotLevelsOrTable].address);
    Resample(source, target, IsErrorDiffusion(method));
    instance->lut = target;
    return SONTRA52_OK;
}

}  // namespace

int32_t TakeGridResource(HalftoneInstance* instance, ResourceBlock data, int32_t matrixId, int32_t* next) {
    *next = matrixId;
    if (instance->printMode.inkSet == 0) return MakeLevelTable(instance);
    return MakeResampledTable(instance, data);
}

}  // namespace sontra52

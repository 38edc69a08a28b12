#include "halftone/dispatch.h"

namespace sontra52 {
namespace {

bool Is1440x720(const PrintMode& mode) { return mode.xResolution == 1440 && mode.yResolution == 720; }

// start + count beyond lineWidth, computed without overflow.
bool RunTooLong(const HalftoneInstance* instance, uint32_t count, uint32_t start) {
    const uint64_t end = static_cast<uint64_t>(start) + count;
    return instance->printMode.lineWidth < 0 || end > static_cast<uint64_t>(instance->printMode.lineWidth);
}

// Every pointer a run would touch must be there; an empty run with bitOffset
// 0 touches nothing, one with another offset rewrites the first byte.
bool HasRunPointers(const void* source, const void* destination, int32_t bitOffset, uint32_t count) {
    if (count > 0 && source == nullptr) return false;
    return destination != nullptr || (count == 0 && bitOffset == 0);
}

}  // namespace

EngineChoice ChooseEngine(const PrintMode& mode) {
    const bool color = mode.inkSet != 0;
    switch (mode.halftoneMethod) {
        case 3:
            return color ? EngineChoice{DitherSixPlanes, false} : EngineChoice{DitherOnePlane, true};
        case 0:
            return color ? EngineChoice{DitherFourPlanes, false} : EngineChoice{DitherOnePlane, true};
        default:
            if (color) return {Is1440x720(mode) ? ErrorDiffuseSixPlanes1440 : ErrorDiffuseSixPlanes, false};
            return {Is1440x720(mode) ? ErrorDiffuseOnePlane1440 : ErrorDiffuseOnePlane, true};
    }
}

int32_t CheckAndRun(EngineChoice engine, HalftoneInstance* instance, const void* source, void* destination,
                    int32_t planeStride, int32_t bitOffset, uint32_t count, uint32_t start, uint32_t row,
                    int32_t reserved10, int32_t reserved11) {
    if (RunTooLong(instance, count, start)) return SONTRA52_ERR_RUN_TOO_LONG;
    if (reserved10 != 0) return SONTRA52_ERR_ARG10;
    // The packing shifts by bitOffset, so only a bit position of a byte is valid.
    if (bitOffset < 0 || bitOffset > 7) return SONTRA52_ERR_ARG1;
    if (!HasRunPointers(source, destination, bitOffset, count)) return SONTRA52_ERR_ARG1;
    if (engine.onePlane && reserved11 != 0) return SONTRA52_ERR_ARG11;
    const EngineRun run{static_cast<const uint8_t*>(source),
                        static_cast<uint8_t*>(destination),
                        planeStride,
                        bitOffset,
                        count,
                        start,
                        row};
    engine.run(instance->engineTables, run, instance->history);
    return SONTRA52_OK;
}

int32_t Halftone(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                 int32_t bitOffset, uint32_t count, uint32_t start, int32_t /*ignored*/, uint32_t row,
                 int32_t reserved10, int32_t reserved11) {
    if (instance == nullptr) return SONTRA52_ERR_ARG1;
    // Only a finished resource sequence leaves every table an engine reads.
    if (instance->ready == 0) return SONTRA52_ERR_SEQUENCE;
    return CheckAndRun(ChooseEngine(instance->printMode), instance, source, destination, planeStride, bitOffset, count,
                       start, row, reserved10, reserved11);
}

}  // namespace sontra52

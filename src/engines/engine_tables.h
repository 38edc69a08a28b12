// What the engines see of a halftone instance: one read-only record of tables
// and geometry, built once when the resource sequence ends; a small record of
// one run, whose arguments Halftone has already checked; and the position of
// the previous run, which error diffusion carries from call to call. The
// engines read nothing else, so they need no argument checks of their own.
#pragma once

#include <cstdint>

#include "internal/sontra52_code_path.h"

namespace sontra52 {

// Error lines carry this many guard cells on each side of the line.
constexpr int32_t kErrorLineGuard = 30;

// Nodes per axis of the resampled colour table of the colour engines.
constexpr int32_t kTableAxisPoints = 32;

struct GridStep {
    uint8_t node;    // lower grid node
    uint8_t weight;  // 0..255, weight of the lower node
};

// What the one-plane diffusion fast path reads for a pixel of one level and
// matrix parity (built by TabulateGraySteps, diffuse_one_plane_steps.h).
struct GrayStep {
    int32_t threshold;   // the level's threshold less the level, clamped where no error reaches
    int32_t noDotLevel;  // the error without a dot, less the cell's error: the level
    int32_t dotLevel;    // the same with a dot: the level less its dot value
    int32_t unused;
    // Per dot, the kernel in one word, so that one conditional move picks it:
    // its share of column + 1 per unit of error in the low half, the byte
    // offset of its row in the fast path's tables in the high half, shifted
    // left by kGrayRowShift - 32 (see GrayKernelPick).
    uint64_t kernel[2];
};

// The serial step shifts the cell by kGrayRowShift mod 32 and the kernel
// word by kGrayRowShift, from one register.
constexpr int32_t kGrayRowShift = 37;

constexpr uint64_t GrayKernelPick(int32_t nextShare, int32_t rowOffset) {
    return static_cast<uint32_t>(nextShare) | uint64_t{static_cast<uint32_t>(rowOffset)} << kGrayRowShift;
}

// The kernel rules of the four diffusion engines.
enum KernelRuleId : int32_t { kGrayStandardRule, kGrayFineRule, kLightStandardRule, kLightFineRule, kKernelRuleCount };

struct EngineTables {
    const int32_t* matrix;  // matrixCells values, row by row
    int32_t matrixWidth;    // a power of two
    int32_t matrixHeight;
    int32_t matrixCells;
    const int32_t* dotCount;    // 256: level -> matrix cells that receive a dot
    int32_t dotCountsFitWords;  // 1 when every dot count fits 16 bits, as dotCountWords holds them
    uint16_t dotCountWords[256];
    const int16_t* dotValue;   // 256: level -> value of one dot
    const int32_t* threshold;  // 512: error-diffusion thresholds
    const int16_t* levels;     // gray: 256, source byte -> level
    const uint8_t* table;      // colour: the resampled table
    const GridStep* gridStep;  // 256: source byte -> lower node and its weight
    int32_t* errorLines[2];    // cell of column 0 of each error line, or null
    int32_t kernelLevels[4];
    int32_t points;  // nodes per axis of the table (the lut's points0)
    int32_t inputStep;
    int32_t lineWidth;
    int32_t twoLevel;  // 1: gray input is cut at 128 (halftoneMethod 0)
    CodePath path;
    // For the 32-point table: per axis and source byte, the byte offset of
    // the lower node along that axis shifted left by 8, OR the lower node's
    // weight. The upper node lies kAxisStride[axis] bytes further on.
    uint32_t nodeStep[3][256];
    // Error diffusion: for each engine's rule, the kernel of a pixel by dot,
    // parity and level, as its position in the rule's kernel set (kernel id
    // x 2 + parity form).
    uint8_t kernelChoice[kKernelRuleCount][2][2][256];
    // Six-plane error diffusion, fast paths: per light-ink rule (standard,
    // fine), 1 when every kernel the rule may pick has their lane form.
    uint8_t lightRowsCover[2];
    // One-plane error diffusion: per gray rule (standard, fine), level and parity.
    GrayStep grayStep[2][256][2];
};

// Bytes from one node to the next along each axis of the 32-point six-ink table.
constexpr int32_t kNodeInks = 6;
constexpr uint32_t kAxisStride[3] = {kTableAxisPoints * kTableAxisPoints * kNodeInks, kTableAxisPoints* kNodeInks,
                                     kNodeInks};

// One run of a raster line, as Halftone received it.
struct EngineRun {
    const uint8_t* source;  // the input of pixel start
    uint8_t* destination;   // the byte of plane 0 that holds pixel start's bit
    int32_t planeStride;
    int32_t bitOffset;  // 0..7
    uint32_t count;
    uint32_t start;  // start + count <= lineWidth
    uint32_t row;
};

// Where the previous error-diffusion run of the instance ended.
struct RunHistory {
    uint32_t prevRow;
    uint32_t prevEnd;
};

using Engine = void (*)(const EngineTables& tables, const EngineRun& run, RunHistory& history);

}  // namespace sontra52

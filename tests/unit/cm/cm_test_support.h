// Shared pieces of the colour-matching unit tests: a default print mode and
// settings that match one profile record, an owning instance handle, and the
// blocks of a complete calibration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cm/cm_instance.h"
#include "mem/resource_block.h"
#include "resource_builders.h"

namespace sontra52::testing {

// A colour source on 720 x 720 dpi with the dither method 3.
inline PrintMode ColourMode() {
    PrintMode mode{};
    mode.halftoneMethod = 3;
    mode.sourceFormat = 1;
    mode.inkSet = 3;
    mode.xResolution = 720;
    mode.yResolution = 720;
    mode.lineWidth = 64;
    return mode;
}

// Neutral enhancements; match mode 0.
inline ColorSettings NeutralSettings() { return ColorSettings{}; }

// The record that ColourMode() with NeutralSettings() matches.
inline IndexRecord MatchingRecord(int32_t tableId, int32_t halftoneId = 300) {
    return {tableId, halftoneId, "M3", "PLAIN", 720, 720, "C0", 0};
}

inline ResourceBlock Unsized(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), kUnknownSize};
}
inline ResourceBlock Unsized(const std::vector<uint8_t>& bytes) { return {bytes.data(), kUnknownSize}; }
inline ResourceBlock Sized(const std::vector<uint8_t>& bytes) {
    return {bytes.data(), static_cast<uint32_t>(bytes.size())};
}
inline ResourceBlock Sized(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())};
}

// Owns one instance made by CmNew and deletes it at the end of the test.
struct CmHandle {
    CmInstance* cm = nullptr;
    int32_t next = 12345;
    int32_t created = -1;

    CmHandle(const ColorSettings& settings, const PrintMode& mode) {
        created = sontra52::CmNew(&settings, &mode, 0, &next, &cm);
    }
    ~CmHandle() { sontra52::CmDelete(cm); }
    CmHandle(const CmHandle&) = delete;
    CmHandle& operator=(const CmHandle&) = delete;

    int32_t Set(ResourceBlock block) { return sontra52::CmSetResource(cm, block, &next); }
    CmLut& Lut() const { return *cm->lut; }
};

// A calibration that asks for its four blocks: header levels 50 in every
// channel, current levels 50 (no correction), the default row map, a
// calibration index naming curve set 70, and curves where curve k maps every
// value to k so the chosen curve can be read back from the table.
struct CalibrationBlocks {
    int channels;
    std::vector<uint8_t> header;
    std::vector<uint8_t> rowMap = {255};
    std::vector<uint8_t> levels;
    std::string index = BuildIndex({MatchingRecord(70)});
    std::vector<uint8_t> curves = std::vector<uint8_t>(21 * 256);
    ResourceTableBuilder resources;

    explicit CalibrationBlocks(int c) : channels(c) {
        header = {'C', 'W', ':', 7};
        for (int i = 0; i < c; ++i) header.push_back(50);
        header.push_back(254);
        header.push_back(255);
        levels.assign(static_cast<size_t>(c), 50);
        for (size_t k = 0; k < 21; ++k)
            for (size_t v = 0; v < 256; ++v) curves[k * 256 + v] = static_cast<uint8_t>(k);
    }

    void SetHeaderLevel(int channel, uint8_t level) { header[4 + static_cast<size_t>(channel)] = level; }

    const ResourceTable* Table() {
        resources = ResourceTableBuilder{};
        resources.Add(SONTRA52_RES_CALIBRATION, header.data());
        return resources.Table();
    }
};

}  // namespace sontra52::testing

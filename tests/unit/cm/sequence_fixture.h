// A whole colour-matching job for the sequence tests: index, colour table and
// (optionally) the calibration blocks, fed in whatever order the instance asks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cm_test_support.h"

namespace sontra52::testing {

constexpr int32_t kTableId = 10;
constexpr int32_t kCurveSetId = 70;

struct Job {
    std::string index = BuildIndex({MatchingRecord(kTableId)});
    ColorTableDesign design;
    std::vector<uint8_t> table;
    CalibrationBlocks calibration;
    ColorSettings settings = NeutralSettings();
    PrintMode mode = ColourMode();
    bool sized = true;    // hand the blocks over with their sizes
    int32_t lastId = -2;  // id of the block of the last call

    explicit Job(int channels = 4) : calibration(channels) {
        design.axis = {0, 128, 255};
        design.channels = channels;
    }

    // Turns the calibration on: the header goes into the settings' table.
    void Calibrate() { settings.resources = calibration.Table(); }

    ResourceBlock Block(const std::vector<uint8_t>& bytes) const { return sized ? Sized(bytes) : Unsized(bytes); }
    ResourceBlock Block(const std::string& text) const { return sized ? Sized(text) : Unsized(text); }

    // Feeds the requested blocks until next is -1 or a call fails, and
    // returns the last result. An id the job does not hold fails the test.
    int32_t Run(CmHandle& handle) {
        if (table.empty()) table = BuildColorTable(design);
        while (handle.next != SONTRA52_NO_MORE_RESOURCES) {
            lastId = handle.next;
            ResourceBlock block;
            if (lastId == 0) {
                block = Block(index);
            } else if (lastId == kTableId) {
                block = Block(table);
            } else if (lastId == 980) {
                block = Block(calibration.rowMap);
            } else if (lastId == 990) {
                block = Block(calibration.levels);
            } else if (lastId == 900) {
                block = Block(calibration.index);
            } else if (lastId == kCurveSetId) {
                block = Block(calibration.curves);
            } else {
                ADD_FAILURE() << "unexpected request " << lastId;
                return -1;
            }
            const int32_t rc = handle.Set(block);
            if (rc != SONTRA52_OK) return rc;
        }
        return SONTRA52_OK;
    }
};

}  // namespace sontra52::testing

// Builders for the resource blocks a host hands to the library, so tests can
// state a table's content instead of spelling out bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sontra52.h"

namespace sontra52::testing {

// Ink amounts of one node for input (r, g, b); out has `channels` bytes.
using NodeFunction = std::function<void(int r, int g, int b, uint8_t* out)>;

// A simple printer: black = 255 - max, colour inks = max - component.
void SimpleInks(int channels, int r, int g, int b, uint8_t* out);

struct ColorTableDesign {
    uint8_t tableKind = 0;
    uint8_t tableType = 0;
    uint8_t dominantTrim[3] = {0, 0, 0};
    int8_t pairShift[3] = {0, 0, 0};
    int8_t saturationBoost = 0;
    int8_t pairTrim[3] = {0, 0, 0};
    int16_t densityLow = 100;
    int16_t densityHigh = 100;
    int16_t levels[4] = {0, 0, 0, 0};
    std::vector<uint8_t> axis = {0, 255};  // the same positions on all three axes
    int channels = 1;
    NodeFunction node;                      // default: SimpleInks
    std::vector<uint8_t> grayColumn;        // default: 255 - axis
    std::vector<uint8_t> grayOverride;      // default: zeros, N x channels
};

// The colour-table block (big-endian header, axes, nodes, gray column, override).
std::vector<uint8_t> BuildColorTable(const ColorTableDesign& design);

// Evenly spaced axis of n positions from 0 to 255.
std::vector<uint8_t> EvenAxis(int n);

struct IndexRecord {
    int32_t tableId;
    int32_t halftoneId;
    std::string method;
    std::string medium;
    int32_t xResolution;
    int32_t yResolution;
    std::string mode;
    int32_t variant;
};

struct IndexLists {
    std::vector<std::string> methods = {"M0", "M1", "M2", "M3"};
    std::string mediaBase = "0";  // empty: no base number
    std::vector<std::string> media = {"PLAIN", "PHOTO"};
    std::vector<std::string> modes = {"C0", "C1", "C2", "C3", "C4"};
};

// A profile index text with CR LF line ends and a NUL at the end.
std::string BuildIndex(const std::vector<IndexRecord>& records, const IndexLists& lists = {});

// A ResourceTable with owned storage.
class ResourceTableBuilder {
public:
    ResourceTableBuilder& Add(int32_t id, const void* block);
    const ResourceTable* Table();

private:
    std::vector<unsigned char> storage_;
    std::vector<ResourceEntry> entries_;
};

}  // namespace sontra52::testing

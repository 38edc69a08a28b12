// Writes a profile index text (resource 0, and the calibration index 900):
// free comment, a '/' marker line, a heading, records of eight fields, a '/'
// end line and three name lists, CR LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sontra52::tools {

struct IndexLine {
    int32_t tableId = 0;
    int32_t halftoneId = 0;  // 0: none
    std::string method;
    std::string medium;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    std::string mode;
    int32_t variant = 0;
};

struct IndexText {
    std::string comment;  // must not contain '/', which starts the marker line
    std::vector<IndexLine> records;
    std::vector<std::string> methods;  // position i matches halftoneMethod i
    int32_t mediaBase = 0;             // number of the first medium
    std::vector<std::string> media;
    std::vector<std::string> modes;  // position i matches match mode i
};

// The text with a closing NUL, so a host that passes it without its length
// still sees where it ends.
std::vector<uint8_t> FormatIndexText(const IndexText& index);

}  // namespace sontra52::tools

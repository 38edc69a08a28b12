// The profile index text (requested block 0, and the calibration index) read
// on the host side: the records with their three names resolved to the
// positions the library matches against, and the three name lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/sontra52_blocks.h"

namespace sontra52::tools {

struct ProfileRecord {
    int32_t tableId = 0;
    int32_t halftoneId = -1;  // 0 in the text reads as "none", stored as -1
    std::string methodName;
    std::string mediumName;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    std::string modeName;
    int32_t variant = 0;
    // Positions in the name lists, as the library resolves them: the last
    // equal entry wins, an unknown name keeps 0 (for media: 0, not the base).
    int32_t methodPosition = 0;  // compared with halftoneMethod (0 taken as 3)
    int32_t mediumPosition = 0;  // compared with mediaType
    int32_t modePosition = 0;    // compared with the match mode
};

struct ProfileIndex {
    std::vector<ProfileRecord> records;  // in text order
    std::vector<std::string> methodNames;
    int32_t mediumBase = 0;
    std::vector<std::string> mediumNames;
    std::vector<std::string> modeNames;
};

// The library's own capacities; a text beyond them is rejected here, since
// the library would not read it as written.
inline constexpr size_t kProfileMaxRecords = blocks::kIndexMaxRecords;
inline constexpr size_t kProfileMaxNameLength = blocks::kIndexMaxNameLength;
inline constexpr size_t kProfileMaxMethods = blocks::kIndexMaxMethodNames;
inline constexpr size_t kProfileMaxMedia = blocks::kIndexMaxMediumNames;
inline constexpr size_t kProfileMaxModes = blocks::kIndexMaxModeNames;
inline constexpr size_t kProfileMaxField = blocks::kIndexMaxFieldLength;

// Reads the text with the library's field and line rules, never beyond size
// (a NUL or the end-of-text mark 26 ends it earlier). On failure returns
// false and *error says what is wrong.
bool ParseProfileIndexText(const uint8_t* text, size_t size, ProfileIndex* index, std::string* error);

// The number rule of the index: digits accumulate, a '-' anywhere negates.
int32_t ProfileNumber(const std::string& field);

}  // namespace sontra52::tools

#include "cm/profile_index.h"

#include <cstring>

#include "cm/index_reader.h"
#include "internal/sontra52_blocks.h"
#include "mem/memory.h"

namespace sontra52 {
namespace {

// Capacities of an index. A text that exceeds any of them is rejected as a
// whole rather than cut short, so a host never gets a match from half a table.
constexpr uint32_t kWorkAreaSize = 8000;
constexpr uint32_t kMaxRecords = blocks::kIndexMaxRecords;
constexpr uint32_t kMaxNameLength = blocks::kIndexMaxNameLength;
constexpr uint32_t kMaxMethodNames = blocks::kIndexMaxMethodNames;
constexpr uint32_t kMaxMediumNames = blocks::kIndexMaxMediumNames;
constexpr uint32_t kMaxModeNames = blocks::kIndexMaxModeNames;

struct IndexName {
    uint8_t length;
    uint8_t bytes[kMaxNameLength];
};

struct ProfileRecord {
    int32_t tableId;
    int32_t halftoneId;  // -1 for none
    IndexName method;
    IndexName medium;
    IndexName mode;
    int32_t methodPosition;
    int32_t mediumPosition;
    int32_t modePosition;
    int32_t xResolution;
    int32_t yResolution;
    int32_t variant;
};
static_assert(sizeof(ProfileRecord) * kMaxRecords <= kWorkAreaSize);

struct NameList {
    IndexName names[kMaxMediumNames];
    uint32_t count;
    uint32_t capacity;
    int32_t base;  // number of the first name
};

struct ParsedIndex {
    ProfileRecord* records;  // in the zero-filled work area
    uint32_t recordCount;
    NameList methods;
    NameList media;
    NameList modes;
};

bool TakeName(const IndexField& field, IndexName* name) {
    if (field.length > kMaxNameLength) return false;
    name->length = static_cast<uint8_t>(field.length);
    std::memcpy(name->bytes, field.bytes, field.length);
    return true;
}

bool SameName(const IndexName& a, const IndexName& b) {
    return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

bool ReadNumberField(IndexCursor& cursor, int32_t* value) {
    IndexField field;
    if (!ReadField(cursor, &field)) return false;
    *value = FieldNumber(field);
    return true;
}

bool ReadNameField(IndexCursor& cursor, IndexName* name) {
    IndexField field;
    return ReadField(cursor, &field) && TakeName(field, name);
}

// The seven fields after the table id; whatever follows on the line is dropped.
bool ReadRecordRest(IndexCursor& cursor, ProfileRecord* record) {
    if (!ReadNumberField(cursor, &record->halftoneId)) return false;
    if (record->halftoneId == 0) record->halftoneId = -1;
    if (!ReadNameField(cursor, &record->method) || !ReadNameField(cursor, &record->medium) ||
        !ReadNumberField(cursor, &record->xResolution) || !ReadNumberField(cursor, &record->yResolution) ||
        !ReadNameField(cursor, &record->mode) || !ReadNumberField(cursor, &record->variant)) {
        return false;
    }
    ReadLine(cursor);
    return true;
}

// Records up to and including the end line. False when the text ends first
// or breaks a capacity.
bool ReadRecords(IndexCursor& cursor, ParsedIndex* index) {
    for (;;) {
        if (AtTextEnd(cursor)) return false;
        IndexField first;
        if (!ReadField(cursor, &first)) return false;
        if (first.length > 0 && first.bytes[0] == '/') {
            ReadLine(cursor);
            return true;
        }
        if (index->recordCount == kMaxRecords) return false;
        ProfileRecord* record = &index->records[index->recordCount++];
        record->tableId = FieldNumber(first);
        if (!ReadRecordRest(cursor, record)) return false;
    }
}

// Names up to the end of the line, then the line itself.
bool ReadNames(IndexCursor& cursor, NameList* list) {
    for (;;) {
        IndexField field;
        if (!ReadField(cursor, &field)) return false;
        if (field.length == 0) break;
        if (list->count == list->capacity) return false;
        if (!TakeName(field, &list->names[list->count++])) return false;
    }
    ReadLine(cursor);
    return true;
}

// The medium list opens with its base number unless its first field is a
// name beginning with 'P'; the base is then 0.
bool ReadMediumNames(IndexCursor& cursor, NameList* list) {
    const IndexCursor start = cursor;
    IndexField first;
    if (!ReadField(cursor, &first)) return false;
    if (first.length > 0 && first.bytes[0] == 'P') {
        cursor = start;
    } else {
        list->base = FieldNumber(first);
    }
    return ReadNames(cursor, list);
}

bool ParseIndex(IndexCursor& cursor, ParsedIndex* index) {
    if (!SkipToMarker(cursor)) return false;
    // The marker line: the '/', the character after it, the rest of the line,
    // then the column heading.
    ++cursor.position;
    if (!AtTextEnd(cursor)) ++cursor.position;
    ReadLine(cursor);
    ReadLine(cursor);
    return ReadRecords(cursor, index) && ReadNames(cursor, &index->methods) && ReadMediumNames(cursor, &index->media) &&
           ReadNames(cursor, &index->modes);
}

// The number of the last list entry equal to name; 0 when none is (not base).
int32_t Position(const NameList& list, const IndexName& name) {
    int32_t position = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        if (SameName(list.names[i], name)) {
            position = static_cast<int32_t>(static_cast<uint32_t>(list.base) + i);
        }
    }
    return position;
}

int32_t MatchRecords(CmInstance* instance, ParsedIndex* index) {
    const ColorSettings& settings = instance->settings;
    const PrintMode& mode = instance->printMode;
    int32_t result = 0;
    for (uint32_t k = 0; k < index->recordCount; ++k) {
        ProfileRecord& record = index->records[k];
        record.methodPosition = Position(index->methods, record.method);
        record.mediumPosition = Position(index->media, record.medium);
        record.modePosition = Position(index->modes, record.mode);
        if (record.methodPosition == mode.halftoneMethod && record.modePosition == instance->matchMode &&
            record.mediumPosition == settings.mediaType && record.variant == settings.profileVariant &&
            record.xResolution == mode.xResolution && record.yResolution == mode.yResolution) {
            result = record.tableId;
            instance->tableId = record.tableId;
            instance->halftoneId = record.halftoneId;
        }
    }
    return result;
}

}  // namespace

int32_t SelectProfile(CmInstance* instance, ResourceBlock text) {
    Block workBlock;
    void* workArea;
    if (ObtainBlock(kWorkAreaSize, true, &workBlock, &workArea) != SONTRA52_OK) return -1;

    ParsedIndex index{};
    index.records = static_cast<ProfileRecord*>(workArea);
    index.methods.capacity = kMaxMethodNames;
    index.media.capacity = kMaxMediumNames;
    index.modes.capacity = kMaxModeNames;

    IndexCursor cursor{text, 0};
    const int32_t result = ParseIndex(cursor, &index) ? MatchRecords(instance, &index) : 0;
    ReleaseBlock(workBlock);
    return result;
}

}  // namespace sontra52

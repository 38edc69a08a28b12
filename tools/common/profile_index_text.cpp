/*
 * Reads the index in one forward pass: a marker line and a heading, records up to an end line,
 * then the method, medium and mode lists. The readers share one Cursor and each starts where the
 * last one stopped, so the order of the calls is the file format. ReadField stops in front of a
 * line end and SkipLine moves past it, which keeps a short line from borrowing fields from the
 * next. At the end the names in the records are resolved to positions in the lists.
 */
#include "common/profile_index_text.h"

namespace sontra52::tools {
namespace {

constexpr uint8_t kTab = 9;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCr = 13;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kEndOfText = 26;

// A position in the text; reading past size behaves like a NUL.
struct Cursor {
    const uint8_t* text;
    size_t size;
    size_t at = 0;

    uint8_t Peek() const { return at < size ? text[at] : 0; }
    bool AtEnd() const { return Peek() == 0 || Peek() == kEndOfText; }
};

bool EndsField(uint8_t c) { return c == kTab || c == kSpace || c == kCr || c == kLf || c == 0 || c == kEndOfText; }

// Passes over the rest of the line, of any length (its text is not kept),
// up to a CR, LF, NUL or end-of-text; then over every CR and LF that follows.
bool SkipLine(Cursor* cursor, std::string*) {
    for (uint8_t c = cursor->Peek(); c != kCr && c != kLf && c != 0 && c != kEndOfText; c = cursor->Peek()) {
        ++cursor->at;
    }
    while (cursor->Peek() == kCr || cursor->Peek() == kLf) ++cursor->at;
    return true;
}

// An empty result means the line has ended.
bool ReadField(Cursor* cursor, std::string* field, std::string* error) {
    field->clear();
    while (cursor->Peek() == kTab || cursor->Peek() == kSpace) ++cursor->at;
    for (uint8_t c = cursor->Peek(); !EndsField(c); c = cursor->Peek()) {
        field->push_back(static_cast<char>(c));
        ++cursor->at;
        // Checked after the append, so a field of exactly the limit passes and one character more
        // fails.
        if (field->size() > kProfileMaxField) {
            *error = "a field is longer than 255 characters";
            return false;
        }
    }
    return true;
}

bool ReadName(Cursor* cursor, std::string* name, std::string* error) {
    if (!ReadField(cursor, name, error)) return false;
    if (name->size() > kProfileMaxNameLength) {
        *error = "the name '" + *name + "' is longer than 11 characters";
        return false;
    }
    return true;
}

// A field missing from a short line is empty, which ProfileNumber turns into 0 without an error.
bool ReadNumber(Cursor* cursor, int32_t* value, std::string* error) {
    std::string field;
    if (!ReadField(cursor, &field, error)) return false;
    *value = ProfileNumber(field);
    return true;
}

// Names up to the end of the line, then the line itself.
bool ReadNameList(Cursor* cursor, std::string first, size_t capacity, const char* what, std::vector<std::string>* names,
                  std::string* error) {
    std::string name = std::move(first);
    for (;;) {
        if (name.empty()) break;
        // These names come through ReadField, not ReadName, so the length has to be checked here.
        if (name.size() > kProfileMaxNameLength) {
            *error = "the name '" + name + "' is longer than 11 characters";
            return false;
        }
        if (names->size() == capacity) {
            *error = std::string("the ") + what + " list has more than " + std::to_string(capacity) + " names";
            return false;
        }
        names->push_back(name);
        if (!ReadField(cursor, &name, error)) return false;
    }
    return SkipLine(cursor, error);
}

// first is the field the caller already read to look for the end line; the other seven follow in
// file order.
bool ReadRecord(Cursor* cursor, const std::string& first, ProfileRecord* record, std::string* error) {
    record->tableId = ProfileNumber(first);
    int32_t halftoneId = 0;
    if (!ReadNumber(cursor, &halftoneId, error)) return false;
    // An id of 0, or none at all, is stored as -1.
    record->halftoneId = halftoneId == 0 ? -1 : halftoneId;
    if (!ReadName(cursor, &record->methodName, error) || !ReadName(cursor, &record->mediumName, error) ||
        !ReadNumber(cursor, &record->xResolution, error) || !ReadNumber(cursor, &record->yResolution, error) ||
        !ReadName(cursor, &record->modeName, error) || !ReadNumber(cursor, &record->variant, error)) {
        return false;
    }
    return SkipLine(cursor, error);
}

// The last of equal names wins. With base 100 the second name gets 101; a name not in the list
// gets 0, which with base 0 is also the first name's position.
int32_t LastPosition(const std::vector<std::string>& names, const std::string& name, int32_t base) {
    int32_t position = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) position = base + static_cast<int32_t>(i);
    }
    return position;
}

}  // namespace

int32_t ProfileNumber(const std::string& field) {
    int32_t value = 0;
    int32_t sign = 1;
    // No character is refused. A minus counts wherever it stands, so 12-3 gives -123, and a letter
    // adds its code less 48, so 1A gives 10 + 17 = 27.
    for (char c : field) {
        if (c == '-') {
            sign = -1;
        } else {
            // Wraps like the library's 32-bit arithmetic instead of overflowing.
            value = static_cast<int32_t>(static_cast<uint32_t>(value) * 10u +
                                         (static_cast<uint32_t>(static_cast<unsigned char>(c)) - 48u));
        }
    }
    // Multiplied unsigned, because negating the smallest 32-bit value would overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(sign) * static_cast<uint32_t>(value));
}

// On failure *index may hold the records and names read so far.
bool ParseProfileIndexText(const uint8_t* text, size_t size, ProfileIndex* index, std::string* error) {
    *index = ProfileIndex{};
    Cursor cursor{text, size};
    while (!cursor.AtEnd() && cursor.Peek() != '/') ++cursor.at;
    // The search stops at the first '/' anywhere, not just at the start of a line.
    if (cursor.Peek() != '/') {
        *error = "the profile index has no '/' marker line";
        return false;
    }
    // The '/' and the character after it, the rest of the marker line, the heading.
    cursor.at += 1;
    if (!cursor.AtEnd()) cursor.at += 1;
    if (!SkipLine(&cursor, error) || !SkipLine(&cursor, error)) return false;

    std::string field;
    for (;;) {
        // Without this test a text that ends early would yield empty records until the record
        // limit stopped it, since reading at the end gives empty fields and does not advance.
        if (cursor.AtEnd()) {
            *error = "the profile index has no end line (a line beginning with '/')";
            return false;
        }
        if (!ReadField(&cursor, &field, error)) return false;
        if (!field.empty() && field[0] == '/') {
            if (!SkipLine(&cursor, error)) return false;
            break;
        }
        if (index->records.size() == kProfileMaxRecords) {
            *error = "the profile index has more than 100 records";
            return false;
        }
        ProfileRecord record;
        if (!ReadRecord(&cursor, field, &record, error)) return false;
        index->records.push_back(std::move(record));
    }

    if (!ReadField(&cursor, &field, error) ||
        !ReadNameList(&cursor, field, kProfileMaxMethods, "method", &index->methodNames, error)) {
        return false;
    }
    if (!ReadField(&cursor, &field, error)) return false;
    std::string firstMedium;
    // The base before the media is optional, and a leading P tells a name from a number. 100 P1 P2
    // puts P1 at 100 and P2 at 101; P1 P2 leaves mediumBase at its initial value.
    if (!field.empty() && field[0] == 'P') {
        firstMedium = field;
    } else {
        index->mediumBase = ProfileNumber(field);
        // An empty field means the line is over, so the list stays empty and mediumBase is 0.
        if (!field.empty() && !ReadField(&cursor, &firstMedium, error)) return false;
    }
    if (!ReadNameList(&cursor, firstMedium, kProfileMaxMedia, "medium", &index->mediumNames, error)) return false;
    if (!ReadField(&cursor, &field, error) ||
        !ReadNameList(&cursor, field, kProfileMaxModes, "mode", &index->modeNames, error)) {
        return false;
    }

    // Only now, because the lists come after the records in the text.
    for (ProfileRecord& record : index->records) {
        record.methodPosition = LastPosition(index->methodNames, record.methodName, 0);
        record.mediumPosition = LastPosition(index->mediumNames, record.mediumName, index->mediumBase);
        record.modePosition = LastPosition(index->modeNames, record.modeName, 0);
    }
    return true;
}

}  // namespace sontra52::tools

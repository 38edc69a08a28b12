/*
 * Splits an index text into lines and fields by moving a cursor that the caller owns. Each step
 * looks at the next byte through one bounded read, which reports the end of a sized block as a
 * terminator, so the loops need no separate size check. Fields point into the text, which must
 * therefore outlive them.
 */
#include "cm/index_reader.h"

namespace sontra52 {
namespace {

constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kEndOfText = 26;

// The end of a sized block reads as a NUL, so one test covers both bounds.
uint8_t Peek(const IndexCursor& cursor) {
    if (!Fits(cursor.text, cursor.position, 1)) return 0;
    return cursor.text.data[cursor.position];
}

bool IsTerminator(uint8_t c) { return c == 0 || c == kEndOfText; }
bool IsLineEnd(uint8_t c) { return c == kCarriageReturn || c == kLineFeed; }
bool IsBlank(uint8_t c) { return c == kTab || c == kSpace; }

}  // namespace

bool TextEndsInside(const ResourceBlock& text) {
    // Without a size there is no bound to scan to, so the terminator is taken for granted.
    if (text.size == kUnknownSize) return true;
    for (uint32_t i = 0; i < text.size; ++i) {
        if (IsTerminator(text.data[i])) return true;
    }
    return false;
}

bool AtTextEnd(const IndexCursor& cursor) { return IsTerminator(Peek(cursor)); }

void ReadLine(IndexCursor& cursor) {
    for (uint8_t c = Peek(cursor); !IsTerminator(c) && !IsLineEnd(c); c = Peek(cursor)) ++cursor.position;
    while (IsLineEnd(Peek(cursor))) ++cursor.position;
}

bool ReadField(IndexCursor& cursor, IndexField* field) {
    while (IsBlank(Peek(cursor))) ++cursor.position;
    // Set even for an empty field, where it may point just past the block; check length before
    // reading a byte.
    field->bytes = cursor.text.data + cursor.position;
    field->length = 0;
    for (uint8_t c = Peek(cursor); !IsTerminator(c) && !IsLineEnd(c) && !IsBlank(c); c = Peek(cursor)) {
        // Tested only when another field byte follows, so a field of exactly the maximum length
        // still passes.
        if (field->length == kMaxIndexFieldLength) return false;
        ++field->length;
        ++cursor.position;
    }
    return true;
}

bool SkipToMarker(IndexCursor& cursor) {
    for (uint8_t c = Peek(cursor); c != '/'; c = Peek(cursor)) {
        if (IsTerminator(c)) return false;
        ++cursor.position;
    }
    // The cursor stays on the '/'; the caller steps over it.
    return true;
}

int32_t FieldNumber(const IndexField& field) {
    uint32_t value = 0;
    bool negative = false;
    for (uint32_t k = 0; k < field.length; ++k) {
        const uint8_t c = field.bytes[k];
        if (c == '-') {
            negative = true;
        } else {
            // Characters other than digits count too: 'A' adds 17. An empty field gives 0, and
            // "12-" gives -12 just as "-12" does.
            value = value * 10u + (static_cast<uint32_t>(c) - 48u);
        }
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace sontra52

// Reading primitives of the index text format shared by the profile index and
// the calibration index. Lines end with CR LF; fields are separated by runs of
// TAB and SPACE; the text ends at a NUL, at the end-of-text mark 26, or at the
// end of a block whose size is known, whichever comes first.
#pragma once

#include <cstdint>

#include "internal/sontra52_blocks.h"
#include "mem/resource_block.h"

namespace sontra52 {

// Longest field the reader accepts. Lines may be longer: their text is never
// kept, only passed over.
constexpr uint32_t kMaxIndexFieldLength = blocks::kIndexMaxFieldLength;

struct IndexCursor {
    ResourceBlock text;
    uint32_t position;
};

// A field is a view into the text, never copied.
struct IndexField {
    const uint8_t* bytes;
    uint32_t length;
};

// True unless the block has a known size and no NUL or end-of-text mark
// inside it: a text cut short by its host.
bool TextEndsInside(const ResourceBlock& text);

// True when the cursor stands on the end of the text.
bool AtTextEnd(const IndexCursor& cursor);

// Passes over the rest of the current line and then over every CR and LF
// that follows. Stops, without passing it, at the end of the text.
void ReadLine(IndexCursor& cursor);

// Passes over TABs and SPACEs and reads the field that follows; an empty field
// (the line or the text ends) consumes nothing more. Returns false for a field
// longer than kMaxIndexFieldLength.
bool ReadField(IndexCursor& cursor, IndexField* field);

// Moves to the first '/' of the text. Returns false when the text has none.
bool SkipToMarker(IndexCursor& cursor);

// The number rule: digits accumulate as value x 10 + (c - '0') and a '-'
// anywhere makes the result negative; nothing else is checked. The value
// wraps at 32 bits instead of overflowing.
int32_t FieldNumber(const IndexField& field);

}  // namespace sontra52

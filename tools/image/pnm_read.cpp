// PNM input (PBM, PGM, PPM in their plain and raw forms), from memory.
#include "image/image.h"

namespace sontra52::tools {
namespace {

struct PnmCursor {
    const uint8_t* data;
    size_t size;
    size_t at;
};

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void SkipSpaceAndComments(PnmCursor* cursor) {
    while (cursor->at < cursor->size) {
        const uint8_t c = cursor->data[cursor->at];
        if (c == '#') {
            while (cursor->at < cursor->size && cursor->data[cursor->at] != '\n') ++cursor->at;
        } else if (IsSpace(c)) {
            ++cursor->at;
        } else {
            return;
        }
    }
}

// A decimal number of at most 9 digits (plain samples and header fields).
bool ReadDecimal(PnmCursor* cursor, uint32_t* value) {
    SkipSpaceAndComments(cursor);
    uint32_t result = 0;
    int digits = 0;
    while (cursor->at < cursor->size && cursor->data[cursor->at] >= '0' && cursor->data[cursor->at] <= '9') {
        if (++digits > 9) return false;
        result = result * 10 + (cursor->data[cursor->at] - '0');
        ++cursor->at;
    }
    *value = result;
    return digits > 0;
}

// Plain PBM samples may be written without spaces: one digit each.
bool ReadBitDigit(PnmCursor* cursor, uint32_t* value) {
    SkipSpaceAndComments(cursor);
    if (cursor->at >= cursor->size) return false;
    const uint8_t c = cursor->data[cursor->at++];
    if (c != '0' && c != '1') return false;
    *value = c - '0';
    return true;
}

}  // namespace

bool ReadPnm(const uint8_t* data, size_t size, Image* image, std::string* error) {
    PnmCursor cursor{data, size, 2};
    const int kind = data[1] - '0';  // 1..6
    const bool bitmap = kind == 1 || kind == 4;
    const bool raw = kind >= 4;
    const int32_t channels = (kind == 3 || kind == 6) ? 3 : 1;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 1;
    if (!ReadDecimal(&cursor, &width) || !ReadDecimal(&cursor, &height) ||
        (!bitmap && !ReadDecimal(&cursor, &maxval))) {
        *error = "damaged PNM header";
        return false;
    }
    if (maxval == 0 || maxval > 65535) {
        *error = "unsupported PNM maximum value " + std::to_string(maxval);
        return false;
    }
    // Every sample takes at least one byte of the file (a plain one also its
    // space, a raw bitmap one bit): a short file is refused before the pixels
    // are allocated, so a forged header cannot make it reserve gigabytes.
    const uint64_t samples = uint64_t{width} * height * static_cast<uint64_t>(channels);
    const uint64_t leastBytes = bitmap ? (raw ? uint64_t{height} * ((width + 7) / 8) : samples)
                                       : (raw ? samples * (maxval > 255 ? 2 : 1) : 2 * samples - 1);
    if (samples > 0 && samples <= 3 * kMaxImagePixels && size - cursor.at < leastBytes) {
        *error = "the PNM data ends early: " + std::to_string(size - cursor.at) + " bytes for " +
                 std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return false;
    }
    if (!AllocateImage(width, height, channels, image, error)) return false;
    // The raw forms have exactly one whitespace byte before the samples.
    if (raw) {
        if (cursor.at >= size || !IsSpace(data[cursor.at])) {
            *error = "damaged PNM header";
            *image = Image{};
            return false;
        }
        ++cursor.at;
    }
    auto truncated = [&]() {
        *error = "the PNM data ends early or holds a bad sample";
        *image = Image{};
        return false;
    };
    const size_t samplesPerRow = static_cast<size_t>(width) * channels;
    uint8_t* out = image->pixels.data();
    if (bitmap) {
        // PBM: 1 is ink (black), 0 paper.
        const size_t rowBytes = (width + 7) / 8;
        for (uint32_t y = 0; y < height; ++y) {
            if (raw && size - cursor.at < rowBytes) return truncated();
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t bit = 0;
                if (raw) {
                    bit = (data[cursor.at + x / 8] >> (7 - x % 8)) & 1u;
                } else if (!ReadBitDigit(&cursor, &bit)) {
                    return truncated();
                }
                *out++ = bit ? 0 : 255;
            }
            if (raw) cursor.at += rowBytes;
        }
        return true;
    }
    const size_t sampleBytes = maxval > 255 ? 2 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        if (raw && (size - cursor.at) / sampleBytes < samplesPerRow) return truncated();
        for (size_t s = 0; s < samplesPerRow; ++s) {
            uint32_t v = 0;
            if (!raw) {
                if (!ReadDecimal(&cursor, &v)) return truncated();
                // A plain sample ends at a space or line end; one that runs
                // into the end of the file may have lost its last digits.
                if (cursor.at == size) {
                    *error = "the PNM data ends inside a sample";
                    *image = Image{};
                    return false;
                }
            } else if (sampleBytes == 2) {
                v = (uint32_t{data[cursor.at]} << 8) | data[cursor.at + 1];
                cursor.at += 2;
            } else {
                v = data[cursor.at++];
            }
            if (v > maxval) return truncated();
            *out++ = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
        }
    }
    return true;
}

}  // namespace sontra52::tools

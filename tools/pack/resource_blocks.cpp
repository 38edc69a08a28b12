/*
 * Turns raw resource blocks into ids, breakpoints, matrices and calibration levels, or refuses
 * them with a message that names the broken rule. Fixed offsets are read only after a length test,
 * and the scanning loops bound their reads by the block's end. Refusals that carry a message go
 * through one helper, which fills the caller's error string and returns false, so that string has
 * meaning only after a false result. CheckTableBlock picks a check by resource id and keeps just
 * the verdict. The functions share no state between calls.
 */
#include "pack/resource_blocks.h"

#include "pack/byte_order.h"
#include "sontra52.h"

namespace sontra52::tools {
namespace {

// Ids are signed 16-bit words, so this pattern is also -1, which therefore cannot be listed as an
// id.
constexpr uint16_t kIdListEnd = 0xFFFF;
constexpr size_t kMatrixHeaderSize = 4;

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// A byte cannot hold 256, so 255 stands for it and a side of 255 cannot be expressed. Zero passes
// through unchanged for DecodeMatrix to refuse.
int MatrixSide(uint8_t stored) { return stored == 255 ? 256 : stored; }

}  // namespace

bool DecodeIdList(const std::vector<uint8_t>& block, std::vector<int32_t>* ids, std::string* error) {
    ids->clear();
    // Reads whole words only: an odd last byte is never loaded. It is reported as a byte after the
    // end word, or the list fails for having no end word.
    for (size_t at = 0; at + 2 <= block.size(); at += 2) {
        const uint16_t word = LoadU16Le(block.data() + at);
        if (word == kIdListEnd) {
            if (at + 2 != block.size()) {
                return Fail(error,
                            "id list has " + std::to_string(block.size() - at - 2) + " bytes after its end word");
            }
            return true;
        }
        // Tested after the end word, so a full list can still be closed; only a further id is
        // refused.
        if (ids->size() == kMaxListedIds) return Fail(error, "id list holds more than 15 ids");
        // The cast keeps the sign: 0xFFFE is listed as -2, not 65534.
        ids->push_back(static_cast<int16_t>(word));
    }
    return Fail(error, "id list has no 0xFFFF end word");
}

bool DecodeGrid(const std::vector<uint8_t>& block, std::vector<uint8_t>* breakpoints, std::string* error) {
    if (block.size() < 2) return Fail(error, "grid resource shorter than its count");
    const uint16_t count = LoadU16Le(block.data());
    if (count != kGridBreakpoints) return Fail(error, "grid count " + std::to_string(count) + ", must be 32");
    if (block.size() != 2 + static_cast<size_t>(count)) {
        return Fail(error, "grid resource of " + std::to_string(block.size()) + " bytes, must be 34");
    }
    breakpoints->assign(block.begin() + 2, block.end());
    // The length test above guarantees 32 entries, so both the first and the last exist here.
    if ((*breakpoints)[0] != 0 || breakpoints->back() != 255) return Fail(error, "grid does not run from 0 to 255");
    for (size_t i = 1; i < breakpoints->size(); ++i) {
        if ((*breakpoints)[i] <= (*breakpoints)[i - 1]) {
            return Fail(error, "grid breakpoints do not increase at position " + std::to_string(i));
        }
    }
    return true;
}

bool DecodeMatrix(const std::vector<uint8_t>& block, DitherMatrix* matrix, std::string* error) {
    if (block.size() < kMatrixHeaderSize) return Fail(error, "dither matrix shorter than its 4-byte header");
    const int width = MatrixSide(block[0]);
    const int height = MatrixSide(block[1]);
    if (block[0] == 0 || block[1] == 0) return Fail(error, "dither matrix with a zero side");
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
    // refused. The height is free of this rule.
    if ((width & (width - 1)) != 0) {
        return Fail(error, "dither matrix width " + std::to_string(width) + " is not a power of two");
    }
    // At most 256 x 256 = 65536, so the product cannot overflow. With a width of 256, 164 rows
    // (41984 cells) fit the limit and 165 (42240) do not.
    const size_t cells = static_cast<size_t>(width) * height;
    if (cells > kMatrixCellLimit) {
        return Fail(error, "dither matrix of " + std::to_string(cells) + " cells, at most 42107 allowed");
    }
    if (block.size() != kMatrixHeaderSize + 2 * cells) {
        return Fail(error, "dither matrix " + std::to_string(width) + "x" + std::to_string(height) + " needs " +
                               std::to_string(kMatrixHeaderSize + 2 * cells) + " bytes, the block has " +
                               std::to_string(block.size()));
    }
    // The output is written only once all checks have passed, so a refused block leaves *matrix as
    // it was.
    matrix->width = width;
    matrix->height = height;
    matrix->values.resize(cells);
    for (size_t i = 0; i < cells; ++i) matrix->values[i] = LoadU16Le(block.data() + kMatrixHeaderSize + 2 * i);
    return true;
}

bool IsPermutation(const DitherMatrix& matrix) {
    std::vector<uint8_t> seen(matrix.values.size(), 0);
    for (uint16_t v : matrix.values) {
        // With n values, all below n and none repeated, every number from 0 to n - 1 must occur,
        // so no final scan of seen is needed. The range test must come first because v indexes
        // seen.
        if (v >= seen.size() || seen[v]) return false;
        seen[v] = 1;
    }
    return true;
}

bool DecodeCalibrationHeader(const std::vector<uint8_t>& block, CalibrationHeader* header, std::string* error) {
    if (block.size() < 4 || block[0] != 'C' || block[1] != 'W' || block[2] != ':') {
        return Fail(error, "calibration header does not begin with 'CW:'");
    }
    header->code = block[3];
    header->levels.clear();
    size_t at = 4;
    // Stopping at 254 cannot cut off a valid level, since levels end at 70.
    while (at < block.size() && block[at] != 254) {
        if (block[at] < kCalibrationLevelLow || block[at] > kCalibrationLevelHigh) {
            return Fail(error, "calibration level " + std::to_string(block[at]) + " of channel " +
                                   std::to_string(at - 4) + " outside 30..70");
        }
        if (header->levels.size() == kMaxCalibrationChannels) {
            return Fail(error, "calibration header with more than 20 levels");
        }
        header->levels.push_back(block[at++]);
    }
    if (header->levels.empty()) return Fail(error, "calibration header without levels");
    // The length test comes first: if the block ran out without a 254, at equals its size and
    // block[at + 1] must not be read. For 'CW:', a code, two levels, 254 and 255, at is 6 and the
    // size 8.
    if (at + 2 != block.size() || block[at + 1] != 255) {
        return Fail(error, "calibration header does not end with 254 255 right after its levels");
    }
    return true;
}

bool CheckRowMap(const std::vector<uint8_t>& block, size_t channels, std::string* error) {
    size_t at = 0;
    for (int record = 1;; ++record) {
        if (at >= block.size()) return Fail(error, "row map has no 255 end byte");
        // 255 ends the map only where a record would start, so no record can have 255 as its code.
        // A block of a single 255 passes as a map without records.
        if (block[at] == 255) {
            if (at + 1 != block.size()) return Fail(error, "row map has bytes after its 255 end byte");
            return true;
        }
        // One code byte, the rows and the 254: with 4 channels a record takes 6 bytes. This bounds
        // all the reads of the record below.
        if (at + channels + 2 > block.size())
            return Fail(error, "row map record " + std::to_string(record) + " is cut short");
        for (size_t c = 0; c < channels; ++c) {
            if (block[at + 1 + c] >= channels) {
                return Fail(error, "row map record " + std::to_string(record) + " sends channel " + std::to_string(c) +
                                       " to row " + std::to_string(block[at + 1 + c]) + ", beyond the " +
                                       std::to_string(channels) + " channels");
            }
        }
        if (block[at + 1 + channels] != 254) {
            return Fail(error, "row map record " + std::to_string(record) + " does not end with 254 after " +
                                   std::to_string(channels) + " rows");
        }
        at += channels + 2;
    }
}

bool CheckCurveSet(const std::vector<uint8_t>& block, std::string* error) {
    return CheckFixedLength(block, blocks::kCurveSetSize, "curve set", error);
}

bool CheckGamma(const std::vector<uint8_t>& block, std::string* error) {
    if (!CheckFixedLength(block, blocks::kGammaSize, "gamma", error)) return false;
    const auto gamma = static_cast<int32_t>(LoadU32Le(block.data()));
    // Zero is let through beside the range; negative values fail the lower bound.
    if (gamma != 0 && (gamma < 100 || gamma > 300)) {
        return Fail(error, "gamma " + std::to_string(gamma) + " outside 100..300");
    }
    return true;
}

bool CheckFixedLength(const std::vector<uint8_t>& block, size_t length, const char* what, std::string* error) {
    if (block.size() != length) {
        return Fail(error, std::string(what) + " of " + std::to_string(block.size()) + " bytes, must be " +
                               std::to_string(length));
    }
    return true;
}

bool CheckTableBlock(int32_t id, const std::vector<uint8_t>& block, std::string* error) {
    switch (id) {
        case SONTRA52_RES_GAMMA:
            return CheckGamma(block, error);
        case SONTRA52_RES_CURVE_TABLE:
            return CheckFixedLength(block, kCurveTableSize, "curve table", error);
        case SONTRA52_RES_CHANNEL_TABLE:
            return CheckFixedLength(block, kChannelTableSize, "channel table", error);
        case SONTRA52_RES_CALIBRATION: {
            // Decoded only for the verdict; the header is dropped on return.
            CalibrationHeader header;
            return DecodeCalibrationHeader(block, &header, error);
        }
        default:
            return true;
    }
}

}  // namespace sontra52::tools

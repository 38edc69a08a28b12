/*
 * Halftones a page of one constant value row by row and unpacks the first plane into one byte per
 * dot. The same source row serves for all rows; only the row number changes. The session lives for
 * one page and is closed both on success and when a row fails.
 */
#include "analyse/flat_patch.h"

#include <vector>

#include "common/result_codes.h"
#include "common/session.h"

namespace sontra52::tools {

bool HalftoneFlatPatch(const Pack& pack, const PrintModeChoice& mode, uint8_t value, int32_t width, int32_t height,
                       BinaryPattern* plane, std::string* error) {
    const SessionOptions options = SessionOptionsFor(mode, width);
    Session session;
    if (!OpenSession(pack, options, &session, error)) return false;
    const int32_t rowBytes = (width + 7) / 8;
    // Source format 0 takes one byte per pixel, the others three, all set to the same value.
    const size_t sourceBytes = mode.mode.sourceFormat == 0 ? 1 : 3;
    const std::vector<uint8_t> source(static_cast<size_t>(width) * sourceBytes, value);
    std::vector<uint8_t> planes(static_cast<size_t>(rowBytes) * PlaneCount(session.mode));
    *plane = BinaryPattern{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (int32_t y = 0; y < height; ++y) {
        const int32_t code = Halftone(session.halftone, source.data(), planes.data(), rowBytes, 0,
                                      static_cast<uint32_t>(width), 0, 0, static_cast<uint32_t>(y), 0, 0);
        if (code != SONTRA52_OK) {
            *error = "Halftone on row " + std::to_string(y) + " failed with " + DescribeResult(code);
            CloseSession(&session);
            return false;
        }
        // Dots are packed most significant bit first.
        for (int32_t x = 0; x < width; ++x) {
            // The first plane starts at planes[0], so no offset is needed. Dot 10 is in byte 1,
            // shifted down by 7 - 2 = 5.
            plane->dots[static_cast<size_t>(y) * width + x] = (planes[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    CloseSession(&session);
    return true;
}

}  // namespace sontra52::tools

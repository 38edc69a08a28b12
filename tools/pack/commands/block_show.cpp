/*
 * Turns one block into readable text. DescribeBlock writes a heading line from the block's label,
 * kind, size and name, then ShowKnown picks a display by kind. Displays that decode or check their
 * block do so before indexing into it, and on failure return the fault as the text, so the caller
 * gets a string either way. A few kinds are printed as raw bytes or just by their size.
 */
#include "pack/commands/block_show.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/profile_index_text.h"
#include "pack/byte_order.h"
#include "pack/color_table_block.h"
#include "pack/commands/block_checks.h"
#include "pack/resource_blocks.h"

namespace sontra52::tools {
namespace {

// The attribute lets GCC and Clang compare the arguments with the format string at compile time.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Text beyond 511 characters is cut off by vsnprintf, so each call is meant for a short piece.
    // Long runs such as the axis or the gray column are joined as strings instead.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// to_string takes the byte as a number, not a character, so 0, 128, 255 gives "0 128 255". A count
// of 0 gives an empty string.
std::string Bytes(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(bytes[i]);
    return text;
}

// The base is the position printed for the first name: with base 1, two names A and B give "  1=A
// 2=B".
std::string Names(const std::vector<std::string>& names, int32_t base) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) text += Format("  %d=%s", static_cast<int>(base + i), names[i].c_str());
    return text;
}

// Only the parser has to succeed here. A record whose name is absent from the lists is still
// shown, though CheckBlock reports it.
std::string ShowIndex(const PackBlock& block) {
    ProfileIndex index;
    std::string error;
    if (!ParseProfileIndexText(block.bytes.data(), block.bytes.size(), &index, &error))
        return "unreadable: " + error + "\n";
    std::string out =
        Format("%zu records\n  #   table halftone  method(pos)   medium(pos)   x     y     mode(pos)     variant\n",
               index.records.size());
    for (size_t i = 0; i < index.records.size(); ++i) {
        const ProfileRecord& r = index.records[i];
        // The joined name and position strings are temporaries that live until the end of the full
        // expression, so their c_str() pointers hold during the call. Records count from 1, as in
        // the messages of the checks.
        out += Format("  %-3zu %-5d %-9d %-11s %-13s %-5d %-5d %-13s %d\n", i + 1, r.tableId, r.halftoneId,
                      (r.methodName + "(" + std::to_string(r.methodPosition) + ")").c_str(),
                      (r.mediumName + "(" + std::to_string(r.mediumPosition) + ")").c_str(), r.xResolution,
                      r.yResolution, (r.modeName + "(" + std::to_string(r.modePosition) + ")").c_str(), r.variant);
    }
    out += "methods:" + Names(index.methodNames, 0) + "\n";
    // Media count from the base the index carries, while methods and modes count from 0.
    out += "media:  " + Names(index.mediumNames, index.mediumBase) + "\n";
    out += "modes:  " + Names(index.modeNames, 0) + "\n";
    return out;
}

std::string ShowTable(const PackBlock& block) {
    ColorTable t;
    std::string error;
    // Success fixes the sizes of the axis, nodes and gray parts, and the indexing below relies on
    // them.
    if (!DecodeColorTable(block.bytes, &t, &error)) return "damaged: " + error + "\n";
    const int n = static_cast<int>(t.axis.size());
    std::string out = Format("kind %d, type %d, %d points per axis, %d channels\n", t.kind, t.type, n, t.channels);
    out += Format("densities: low %d (dot-size class), high %d; levels %d %d %d %d\n", t.densityLow, t.densityHigh,
                  t.levels[0], t.levels[1], t.levels[2], t.levels[3]);
    out += Format("balance: dominant trim %d %d %d, pair trim %d %d %d, pair shift %d %d %d, saturation boost %d\n",
                  t.dominantTrim[0], t.dominantTrim[1], t.dominantTrim[2], t.pairTrim[0], t.pairTrim[1], t.pairTrim[2],
                  t.pairShift[0], t.pairShift[1], t.pairShift[2], t.saturationBoost);
    out += "axis: " + Bytes(t.axis.data(), t.axis.size()) + "\n";
    // Axis 0 varies slowest. With 17 points and 4 channels, node (16, 0, 0) begins at 16 * 17 * 17
    // * 4 = byte 18496.
    const auto node = [&](int i0, int i1, int i2) {
        const size_t at = ((static_cast<size_t>(i0) * n + i1) * n + i2) * t.channels;
        return Bytes(t.nodes.data() + at, t.channels);
    };
    const int last = n - 1;
    // An odd count has a true middle, 8 of 0 .. 16. With 16 points it is also 8, the upper of the
    // two middle ones, and with 2 points it equals last, so the first row appears again.
    const int mid = n / 2;
    out += "nodes (r g b -> inks):\n";
    // Both ends of the gray diagonal and its middle come first, then the corners with one input at
    // full, then those with two.
    const int corners[][3] = {{last, last, last}, {0, 0, 0},       {mid, mid, mid}, {last, 0, 0},   {0, last, 0},
                              {0, 0, last},       {0, last, last}, {last, 0, last}, {last, last, 0}};
    for (const auto& c : corners) {
        out +=
            Format("  %3d %3d %3d -> %s\n", t.axis[c[0]], t.axis[c[1]], t.axis[c[2]], node(c[0], c[1], c[2]).c_str());
    }
    out += "gray column: " + Bytes(t.grayColumn.data(), t.grayColumn.size()) + "\n";
    // The override is stored in every table but printed only for the kind that uses it.
    if (t.kind == 50) {
        out += "gray override:\n";
        for (int j = 0; j < n; ++j) {
            out +=
                Format("  %3d -> %s\n", t.axis[j], Bytes(t.grayOverride.data() + j * t.channels, t.channels).c_str());
        }
    }
    return out;
}

std::string ShowMatrix(const PackBlock& block) {
    DitherMatrix m;
    std::string error;
    if (!DecodeMatrix(block.bytes, &m, &error)) return "damaged: " + error + "\n";
    // minmax_element returns iterators into m.values, so the results are dereferenced when
    // printed.
    const auto [low, high] = std::minmax_element(m.values.begin(), m.values.end());
    return Format("%d x %d = %zu cells, values %d .. %d, %s\n", m.width, m.height, m.values.size(), *low, *high,
                  IsPermutation(m) ? "a permutation of 0 .. cells - 1" : "not a permutation");
}

// A curve is 256 output levels indexed by input level, and curve k starts at byte k * 256. Three
// samples per curve keep the listing to one line each.
std::string ShowCurveSet(const PackBlock& block) {
    std::string error;
    // The reads below reach byte 20 * 256 + 192 = 5312, so the check has to pass before them.
    if (!CheckCurveSet(block.bytes, &error)) return "damaged: " + error + "\n";
    std::string out = "21 curves; level 64 / 128 / 192 becomes:\n";
    for (int k = 0; k < 21; ++k) {
        const uint8_t* c = block.bytes.data() + k * 256;
        out += Format("  curve %2d: %3d %3d %3d%s\n", k, c[64], c[128], c[192], k == 10 ? "  (equal levels)" : "");
    }
    return out;
}

// Cases either return their own text or break out to the plain byte count at the end.
std::string ShowKnown(const PackBlock& block) {
    std::string error;
    switch (block.kind) {
        case BlockKind::ProfileIndex:
        case BlockKind::CalibrationIndex:
            return ShowIndex(block);
        case BlockKind::ColorTable:
            return ShowTable(block);
        case BlockKind::HalftoneIdList: {
            std::vector<int32_t> ids;
            if (!DecodeIdList(block.bytes, &ids, &error)) return "damaged: " + error + "\n";
            // Only the first four positions have a role. The i < 4 tests keep longer lists from
            // reading past this array, and further ids are printed without a description.
            const char* roles[] = {"grid", "matrix x = y", "matrix x = 2y", "matrix 1440x720"};
            std::string out;
            for (size_t i = 0; i < ids.size(); ++i) {
                out += Format("  %zu: %d%s%s\n", i, ids[i], i < 4 ? "  " : "", i < 4 ? roles[i] : "");
            }
            return out;
        }
        case BlockKind::HalftoneGrid: {
            std::vector<uint8_t> points;
            if (!DecodeGrid(block.bytes, &points, &error)) return "damaged: " + error + "\n";
            return "32 breakpoints: " + Bytes(points.data(), points.size()) + "\n";
        }
        case BlockKind::DitherMatrix:
            return ShowMatrix(block);
        case BlockKind::CalibrationHeader: {
            CalibrationHeader h;
            if (!DecodeCalibrationHeader(block.bytes, &h, &error)) return "damaged: " + error + "\n";
            return Format("code %d, %zu channels, reference levels %s\n", h.code, h.levels.size(),
                          Bytes(h.levels.data(), h.levels.size()).c_str());
        }
        case BlockKind::CurrentLevels:
            // Printed without a check, since the expected count is in the calibration header and
            // this function sees one block alone.
            return "levels " + Bytes(block.bytes.data(), block.bytes.size()) + "\n";
        case BlockKind::CalibrationRowMap:
            return "records (code rows... 254, then 255): " + Bytes(block.bytes.data(), block.bytes.size()) + "\n";
        case BlockKind::CurveSet:
            return ShowCurveSet(block);
        case BlockKind::Gamma:
            if (!CheckGamma(block.bytes, &error)) return "damaged: " + error + "\n";
            // CheckGamma runs first because this reads four bytes. DC 00 00 00 gives 220, a gamma
            // of 2.20; the cast to a signed type fits %d.
            return Format("gamma x 100 = %d\n", static_cast<int32_t>(LoadU32Le(block.bytes.data())));
        case BlockKind::CurveTable:
        case BlockKind::ChannelTable:
        case BlockKind::Unknown:
            break;
    }
    return Format("%zu bytes\n", block.bytes.size());
}

}  // namespace

// The name is added in quotes only when the block has one. The heading appears even for a block
// that does not decode.
std::string DescribeBlock(const PackBlock& block) {
    std::string out = BlockLabel(block.space, block.id) + ": " + KindName(block.kind) + ", " +
                      std::to_string(block.bytes.size()) + " bytes" +
                      (block.name.empty() ? "" : ", \"" + block.name + "\"") + "\n";
    return out + ShowKnown(block);
}

}  // namespace sontra52::tools

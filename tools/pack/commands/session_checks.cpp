/*
 * Tests a pack by opening real sessions on it. For each record of the profile index it derives the
 * print conditions that should select it, opens a session under each, confirms that colour
 * matching chose the record's table and halftones a few rows. Successful runs are counted and
 * failures become messages. One colour run is repeated with calibration when the pack has a
 * readable header of the same channel count. Sessions are closed before the next one is opened.
 */
#include "pack/commands/session_checks.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "common/profile_index_text.h"
#include "common/result_codes.h"
#include "common/session.h"
#include "pack/color_table_block.h"
#include "pack/resource_blocks.h"

namespace sontra52::tools {
namespace {

// 96 pixels at one bit each make 12 bytes per plane row.
constexpr int32_t kLineWidth = 96;
constexpr uint32_t kRows = 4;
constexpr int32_t kMethodPositionDiffusion = 1;
constexpr int32_t kMethodPositionDither = 3;
constexpr int32_t kVividMatchMode = 4;  // from colorMode 2
constexpr int32_t kColourInkSet = 4;    // the general colour set, tuned by dot size
constexpr int32_t kFixedInkSet = 3;     // fixed dot values; refuses two-level dither

// One session setup to try; a record can yield several.
struct Probe {
    std::string what;  // how the session was set up, for messages
    SessionOptions options;
};

// Value initialization zeroes the fields not set here; MakeProbe then fills in method, ink set and
// source format.
PrintMode BaseMode(const ProfileRecord& record) {
    PrintMode mode{};
    mode.xResolution = record.xResolution;
    mode.yResolution = record.yResolution;
    mode.inputStep = 0;  // one source value per pixel
    mode.lineWidth = kLineWidth;
    return mode;
}

Probe MakeProbe(const ProfileRecord& record, const std::string& what, int32_t method, int32_t inkSet) {
    Probe probe;
    probe.what = what;
    probe.options.mode = BaseMode(record);
    probe.options.mode.halftoneMethod = method;
    probe.options.mode.inkSet = inkSet;
    // Ink set 0 goes with the one-value gray source, any other with the colour source.
    probe.options.mode.sourceFormat = inkSet == 0 ? 0 : 1;
    probe.options.settings.mediaType = record.mediumPosition;
    probe.options.settings.profileVariant = record.variant;
    return probe;
}

// The print conditions under which colour matching picks the record, as
// CmNew derives method and match mode; empty with *why when none exist.
std::vector<Probe> ProbesFor(const ProfileRecord& record, int channels, std::string* why) {
    std::vector<Probe> probes;
    const int32_t position = record.methodPosition;
    const int32_t mode = record.modePosition;
    // Only positions 1 and 3 can be turned into a method, so other records get a reason and no
    // probe.
    if (position != kMethodPositionDiffusion && position != kMethodPositionDither) {
        *why = "method position " + std::to_string(position) +
               " names no halftone method (1 diffusion, 3 dither; 0 is read as 3, 2 is refused)";
        return probes;
    }
    const int32_t method = position == kMethodPositionDither ? 3 : 1;
    const char* methodName = method == 3 ? "dither" : "diffusion";
    // A six-ink table with mode 0 serves gray sources as well as colour. Under dither it yields
    // four probes: gray, gray two-level, and one for each of the two colour ink sets.
    if (channels == 1 || (channels == 6 && mode == 0)) {
        // A monochrome source matches with mode 0, or 4 under colorAdjust 1.
        if (mode == 0 || mode == kVividMatchMode) {
            Probe gray = MakeProbe(record, std::string("gray ") + methodName, method, 0);
            if (mode == kVividMatchMode) gray.options.settings.colorAdjust = 1;
            probes.push_back(gray);
            if (method == 3) {
                // Copied after colorAdjust is set, so the two-level variant keeps the same match
                // mode. Method 0 is tried only for records at the dither position.
                Probe twoLevel = gray;
                twoLevel.what = "gray two-level";
                twoLevel.options.mode.halftoneMethod = 0;
                probes.push_back(twoLevel);
            }
        } else if (channels == 1) {
            *why = "a black-ink table with match mode " + std::to_string(mode) +
                   ": a monochrome source matches with mode 0 (4 with colorAdjust 1)";
        }
    }
    if (channels == 4) {
        // Only the general colour set is tried, because the fixed one refuses two-level dither.
        if (position == kMethodPositionDither && mode == kVividMatchMode) {
            probes.push_back(MakeProbe(record, "four-ink two-level", 0, kColourInkSet));
        } else {
            *why = "a four-ink table serves two-level dither only: method position 3 with match mode 4";
        }
    }
    if (channels == 6) {
        // Modes 0, 1, 3 and 4 go on to the colour probes.
        if (mode == 2 || mode > kVividMatchMode || mode < 0) {
            *why = "match mode " + std::to_string(mode) + " is never derived for a colour source";
            return probes;
        }
        for (int32_t inkSet : {kColourInkSet, kFixedInkSet}) {
            Probe colour = MakeProbe(
                record, std::string("six-ink ") + methodName + " ink set " + std::to_string(inkSet), method, inkSet);
            // Match mode 4 is reached through colorMode 2; modes 0, 1 and 3 are passed on
            // unchanged.
            colour.options.settings.colorMode = mode == kVividMatchMode ? 2 : mode;
            probes.push_back(colour);
        }
    }
    if (channels != 1 && channels != 4 && channels != 6) {
        *why = "no halftone engine prints " + std::to_string(channels) + " inks (1, 4 or 6)";
    }
    return probes;
}

// A few rows of a ramp through every engine the session chose.
std::string RunRows(const Session& session) {
    const int planes = PlaneCount(session.mode);
    const int32_t stride = (kLineWidth + 7) / 8;
    // Three bytes per pixel, 288 in all, are enough for a colour row; the ramp runs from 0 at the
    // first byte to 255 at the last.
    std::vector<uint8_t> source(3 * kLineWidth);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i * 255) / (source.size() - 1));
    // One row for all planes together: six planes take 6 * 12 = 72 bytes.
    std::vector<uint8_t> planesOut(static_cast<size_t>(planes) * stride);
    // The same source and output buffers serve every row, and only the row number changes. The
    // output is overwritten and not compared with anything; the result code decides.
    for (uint32_t row = 0; row < kRows; ++row) {
        const int32_t code =
            Halftone(session.halftone, source.data(), planesOut.data(), stride, 0, kLineWidth, 0, 0, row, 0, 0);
        if (code != SONTRA52_OK) return "Halftone row " + std::to_string(row) + " failed with " + DescribeResult(code);
    }
    return {};
}

std::string RecordLabel(size_t i, const ProfileRecord& r) {
    return "record " + std::to_string(i + 1) + " (table " + std::to_string(r.tableId) + ", " + r.methodName + " " +
           r.mediumName + " " + std::to_string(r.xResolution) + "x" + std::to_string(r.yResolution) + " " + r.modeName +
           " variant " + std::to_string(r.variant) + ")";
}

// Drives one probe; empty on success.
std::string Drive(const Pack& pack, const ProfileRecord& record, const Probe& probe, Session* session) {
    std::string error;
    // The session is left for the caller to close, whether or not this succeeds.
    if (!OpenSession(pack, probe.options, session, &error)) return error;
    std::string fault;
    // The table is compared before any row runs, because rows printed from another table would say
    // nothing about this record.
    if (session->lut->tableId != record.tableId) {
        fault = "colour matching chose table " + std::to_string(session->lut->tableId);
    } else {
        fault = RunRows(*session);
    }
    return fault;
}

}  // namespace

// Without a readable profile index the result is empty, with no sessions and no faults.
SessionCheckResult CheckPackSessions(const Pack& pack) {
    SessionCheckResult result;
    const PackBlock* indexBlock = FindBlock(pack, BlockSpace::Requested, 0);
    ProfileIndex index;
    std::string error;
    if (indexBlock == nullptr ||
        !ParseProfileIndexText(indexBlock->bytes.data(), indexBlock->bytes.size(), &index, &error)) {
        return result;  // the block checks report it
    }
    using Keys = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;
    // Later records overwrite earlier ones with equal keys, so the map ends with the last of each
    // group. If records 2 and 5 share their conditions, it holds index 4 and record 2 is reported
    // as never chosen.
    std::map<Keys, size_t> lastWithKeys;
    const auto keys = [](const ProfileRecord& r) {
        return Keys{r.methodPosition, r.modePosition, r.mediumPosition, r.variant, r.xResolution, r.yResolution};
    };
    for (size_t i = 0; i < index.records.size(); ++i) lastWithKeys[keys(index.records[i])] = i;

    const PackBlock* headerBlock = FindBlock(pack, BlockSpace::Table, SONTRA52_RES_CALIBRATION);
    CalibrationHeader header;
    // An absent or undecodable header turns the calibration run off without a message here.
    const bool calibrationPresent =
        headerBlock != nullptr && DecodeCalibrationHeader(headerBlock->bytes, &header, &error);
    bool calibrationDriven = false;

    for (size_t i = 0; i < index.records.size(); ++i) {
        const ProfileRecord& record = index.records[i];
        const std::string label = RecordLabel(i, record);
        const size_t winner = lastWithKeys[keys(record)];
        if (winner != i) {
            result.faults.push_back(label + ": never chosen, record " + std::to_string(winner + 1) +
                                    " has the same print conditions");
            continue;
        }
        const PackBlock* tableBlock = FindBlock(pack, BlockSpace::Requested, record.tableId);
        ColorTable table;
        // A missing or damaged table is passed over, as CheckPackBlocks reports both.
        if (tableBlock == nullptr || !DecodeColorTable(tableBlock->bytes, &table, &error)) continue;
        std::string why;
        const std::vector<Probe> probes = ProbesFor(record, table.channels, &why);
        if (!why.empty()) result.faults.push_back(label + ": " + why);
        for (const Probe& probe : probes) {
            Session session;
            std::string fault = Drive(pack, record, probe, &session);
            // Closed after a failed run too, and before the calibration run below uses the same
            // object again.
            CloseSession(&session);
            if (!fault.empty()) {
                result.faults.push_back(label + ", " + probe.what + ": " + fault);
                continue;
            }
            ++result.sessions;
            const bool colour = probe.options.mode.inkSet != 0;
            // One calibrated run is enough for the pack. It needs a colour probe, so the gray
            // probes of a six-ink table do not count, and a table with as many channels as the
            // header has levels.
            if (calibrationPresent && !calibrationDriven && colour &&
                static_cast<size_t>(table.channels) == header.levels.size()) {
                // Set before the outcome is known, so a calibration that fails is reported once
                // and not tried again with later records.
                calibrationDriven = true;
                Probe calibrated = probe;
                calibrated.options.calibrate = true;
                fault = Drive(pack, record, calibrated, &session);
                // The requested ids have to be searched before CloseSession. Id 900 among them is
                // taken as the sign that the calibration ran.
                const bool sawCurves =
                    std::find(session.requested.begin(), session.requested.end(), 900) != session.requested.end();
                CloseSession(&session);
                // A fault from opening or printing takes precedence, as it explains more than the
                // missing request.
                if (fault.empty() && !sawCurves) fault = "the calibration sequence did not run";
                if (!fault.empty()) {
                    result.faults.push_back(label + ", " + probe.what + " with calibration: " + fault);
                } else {
                    ++result.sessions;
                }
            }
        }
    }
    if (calibrationPresent && !calibrationDriven) {
        result.faults.push_back("table 512: no colour record has a table of " + std::to_string(header.levels.size()) +
                                " channels, so the calibration never runs");
    }
    return result;
}

}  // namespace sontra52::tools

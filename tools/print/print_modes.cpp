/*
 * Turns a pack's profile index into a sorted, named list of print modes and picks entries from it.
 * ListPrintModes parses the index, keeps the last record for each set of keys, and lets the colour
 * table each of those names decide which gray and colour choices the record yields. Dropping
 * surplus gray modes, sorting and naming follow in that order, because names depend both on which
 * modes remain and on their sequence. ChooseMode and EngineModes rely on the sorted order to
 * prefer the first match. Both return pointers into the caller's vector, which must stay alive and
 * unchanged while they are in use.
 */
#include "print/print_modes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace sontra52::tools {
namespace {

// ReadTableHeader reads up to offset 75, so this is also the smallest block size that keeps its
// indexing in bounds.
constexpr size_t kColorTableHeaderBytes = 76;  // through the four grid sizes
constexpr int32_t kPreferredResolution = 720;
// Mode names a no-match message lists at most.
constexpr size_t kNearestModes = 3;

struct TableHeader {
    int32_t channels = 0;
    int32_t dotClass = 0;
};

// On a missing or short block this returns false and leaves *header alone; ListPrintModes then
// skips that record instead of failing the whole list.
bool ReadTableHeader(const Pack& pack, int32_t tableId, TableHeader* header) {
    const PackBlock* block = FindBlock(pack, BlockSpace::Requested, tableId);
    if (block == nullptr || block->bytes.size() < kColorTableHeaderBytes) return false;
    const std::vector<uint8_t>& b = block->bytes;
    header->channels = b[75];
    // Bytes 0x01 0x5E give 256 + 94 = 350. The cast through int16_t makes 0xFF 0xFE come out as -2
    // rather than 65534.
    header->dotClass = static_cast<int16_t>((b[48] << 8) | b[49]);  // big-endian, signed
    return true;
}

std::string Lower(std::string text) {
    // The unsigned char cast matters for bytes above 0x7F: where char is signed they would reach
    // tolower as negative values, which is undefined behaviour.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// halftoneMethod of the print mode: 1 diffusion, 3 dither, 0 two-level dither.
int32_t HalftoneMethodValue(HalftoneKind method) {
    return method == HalftoneKind::Diffusion ? 1 : method == HalftoneKind::Dither ? 3 : 0;
}

// Fills what gray and colour choices share. Source format, ink set and colorMode keep their
// defaults here, which is what a gray choice uses; AddColour overwrites them. The line width stays
// unset until SessionOptionsFor supplies it.
PrintModeChoice BaseChoice(const ProfileRecord& record, const TableHeader& header, HalftoneKind method, int32_t inks) {
    PrintModeChoice choice;
    choice.record = record;
    choice.method = method;
    choice.inks = inks;
    choice.mode.halftoneMethod = HalftoneMethodValue(method);
    // This is the table's node size, not the ink count: a gray choice from a six-channel table has
    // inks 1 and channels 6. DropRedundantGray compares exactly this value.
    choice.channels = header.channels;
    choice.dotClass = header.dotClass;
    choice.mode.xResolution = record.xResolution;
    choice.mode.yResolution = record.yResolution;
    choice.mode.inputStep = 0;  // one source value per pixel
    choice.settings.mediaType = record.mediumPosition;
    choice.settings.profileVariant = record.variant;
    return choice;
}

void AddGray(const ProfileRecord& record, const TableHeader& header, HalftoneKind method,
             std::vector<PrintModeChoice>* out) {
    PrintModeChoice choice = BaseChoice(record, header, method, 1);
    out->push_back(choice);
}

void AddColour(const ProfileRecord& record, const TableHeader& header, HalftoneKind method, int32_t inks,
               std::vector<PrintModeChoice>* out) {
    PrintModeChoice choice = BaseChoice(record, header, method, inks);
    choice.mode.sourceFormat = 1;
    choice.mode.inkSet = kColourInkSet;
    // The match mode follows colorMode (2 gives 4 and lets the table's own
    // colour corrections apply). Two-level dithering forces colorMode 2, so
    // match mode 0 is reached there through colorAdjust 4.
    choice.settings.colorMode = record.modePosition == 4 ? 2 : record.modePosition;
    if (method == HalftoneKind::TwoLevel && record.modePosition == 0) choice.settings.colorAdjust = 4;
    out->push_back(choice);
}

// The combinations one record serves. Six-plane engines read six-byte nodes
// and the four-plane engine four-byte nodes, so the table decides the inks.
// A gray source always matches with match mode 0.
void AddRecordModes(const ProfileRecord& record, const TableHeader& header, std::vector<PrintModeChoice>* out) {
    const bool dither = record.methodPosition == kIndexMethodDither;
    const bool diffusion = record.methodPosition == kIndexMethodDiffusion;
    // A record with any other method position contributes no mode and raises no error.
    if (!dither && !diffusion) return;
    const HalftoneKind method = diffusion ? HalftoneKind::Diffusion : HalftoneKind::Dither;
    // Only mode position 0 yields gray. A dither record there with a four-channel table gives
    // three choices: dither gray, two-level gray and two-level four-ink colour. With a six-channel
    // table the third is six-ink dither instead.
    if (record.modePosition == 0) {
        AddGray(record, header, method, out);
        if (dither) AddGray(record, header, HalftoneKind::TwoLevel, out);
    }
    // Tables with neither six nor four channels add no colour mode, and a four-channel table adds
    // none for diffusion, so such a record can at most serve gray.
    if (header.channels == 6) {
        AddColour(record, header, method, 6, out);
    } else if (header.channels == 4 && dither && (record.modePosition == 4 || record.modePosition == 0)) {
        AddColour(record, header, HalftoneKind::TwoLevel, 4, out);
    }
}

// Gray printing reads only the black channel: of records that differ only in
// their table, the one with the fewest channels (a black-only table) serves.
void DropRedundantGray(std::vector<PrintModeChoice>* modes) {
    using Key = std::tuple<HalftoneKind, int32_t, int32_t, int32_t>;
    // The key holds no variant, so variants of one medium compete too, and all that tie at the
    // fewest channels stay. For example, a four-channel and a one-channel table for dither at 720
    // on the same medium leave only the one-channel choice.
    std::map<Key, int32_t> fewest;
    auto key = [](const PrintModeChoice& m) {
        return Key{m.method, m.mode.xResolution, m.mode.yResolution, m.record.mediumPosition};
    };
    for (const PrintModeChoice& m : *modes) {
        if (m.inks != 1) continue;
        // insert leaves an existing entry untouched and returns its position, so a repeated key
        // only lowers the stored minimum.
        auto [at, inserted] = fewest.insert({key(m), m.channels});
        if (!inserted) at->second = std::min(at->second, m.channels);
    }
    // Erasing needs its own pass because the smallest table may belong to a later record. The inks
    // test comes first so that colour modes never reach the lookup, which would insert a zero
    // entry for an unknown key.
    std::erase_if(*modes, [&](const PrintModeChoice& m) { return m.inks == 1 && m.channels > fewest[key(m)]; });
}

std::string BaseName(const PrintModeChoice& m) {
    const char* kind = m.inks == 6                          ? "photo"
                       : m.inks == 4                        ? "color"
                       : m.method == HalftoneKind::TwoLevel ? "text"
                                                            : "gray";
    const char* inks = m.inks == 6 ? "6ink" : m.inks == 4 ? "4ink" : "black";
    return std::string(kind) + "-" + inks + "-" + MethodName(m.method) + "-" +
           ResolutionName(m.mode.xResolution, m.mode.yResolution);
}

// Levenshtein distance, for the nearest names of a misspelt one.
int64_t EditDistance(const std::string& a, const std::string& b) {
    // One row replaces the full table: after pass i, row[j] is the distance between the first i
    // characters of a and the first j of b. Column 0 stands for the empty prefix, hence the extra
    // element.
    std::vector<int64_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int64_t>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int64_t diagonal = row[0];
        row[0] = static_cast<int64_t>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int64_t above = row[j];
            // At this point row[j] still holds the previous pass (drop a character of a), row[j -
            // 1] already holds this one (insert a character of b), and diagonal is the cell that
            // pass overwrote (match or replace). "grey" against "gray" ends at 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
}

// Sort order differs from the enum's own order, where Dither comes first, so the enum value cannot
// serve as the sort key.
int MethodRank(HalftoneKind method) {
    return method == HalftoneKind::Diffusion ? 0 : method == HalftoneKind::Dither ? 1 : 2;
}

// Lower ranks sort first: 720 x 720 gives 0, 720 x 360 gives 1, and 1440 x 720 gives 2 despite its
// 2:1 ratio, as does everything else.
int ResolutionRank(int32_t x, int32_t y) {
    if (x == y) return 0;
    if (x == 2 * int64_t{y} && !(x == 1440 && y == 720)) return 1;  // 64 bits: y comes from the pack
    return 2;
}

// Names stay short where they can: the medium, then the record's mode name,
// then the variant are added only to tell otherwise equal names apart.
void AssignNames(std::vector<PrintModeChoice>* modes) {
    std::map<std::string, int> counts;
    for (PrintModeChoice& m : *modes) counts[m.name = BaseName(m)]++;
    // Each pass lengthens only names that are still shared, then recounts. The new counts go to a
    // separate map so that renaming one mode does not change the decision for the next. Two modes
    // named "gray-black-dither-720" on media Plain and Glossy become "...-plain" and "...-glossy"
    // and are left alone by the later passes.
    auto refine = [&](auto suffix) {
        std::map<std::string, int> next;
        for (PrintModeChoice& m : *modes) {
            if (counts[m.name] > 1) m.name += "-" + suffix(m);
            next[m.name]++;
        }
        counts = next;
    };
    refine([](const PrintModeChoice& m) { return Lower(m.record.mediumName); });
    refine([](const PrintModeChoice& m) { return Lower(m.record.modeName); });
    refine([](const PrintModeChoice& m) { return "v" + std::to_string(m.record.variant); });
    // Names that survive all three suffixes as duplicates are numbered 1, 2 and so on in list
    // order, so the list must already be sorted.
    std::map<std::string, int> seen;
    for (PrintModeChoice& m : *modes) {
        if (counts[m.name] > 1) m.name += "-" + std::to_string(++seen[m.name]);
    }
}

}  // namespace

// These strings appear in mode names and messages and are also what ParseMethodName accepts, so
// changing one changes user input as well.
const char* MethodName(HalftoneKind method) {
    switch (method) {
        case HalftoneKind::Dither:
            return "dither";
        case HalftoneKind::Diffusion:
            return "diffusion";
        case HalftoneKind::TwoLevel:
            return "two-level";
    }
    // Reached only for a value outside the enum, which is possible because ChooseMode casts a
    // plain integer from the filter.
    return "?";
}

// Only the input is lowered, so the names from MethodName must stay in lower case to match.
// *method is untouched when the result is false.
bool ParseMethodName(const std::string& text, HalftoneKind* method) {
    for (HalftoneKind m : {HalftoneKind::Dither, HalftoneKind::Diffusion, HalftoneKind::TwoLevel}) {
        if (Lower(text) == MethodName(m)) {
            *method = m;
            return true;
        }
    }
    return false;
}

std::string ResolutionName(int32_t x, int32_t y) {
    return x == y ? std::to_string(x) : std::to_string(x) + "x" + std::to_string(y);
}

// Any count other than 1 or 4 gets the six-ink list. The static vectors keep the returned
// reference valid after the call.
const std::vector<std::string>& InkNames(int32_t planes) {
    static const std::vector<std::string> kOne = {"black"};
    static const std::vector<std::string> kFour = {"cyan", "magenta", "yellow", "black"};
    static const std::vector<std::string> kSix = {"cyan", "magenta", "yellow", "black", "light-cyan", "light-magenta"};
    return planes == 1 ? kOne : planes == 4 ? kFour : kSix;
}

bool ListPrintModes(const Pack& pack, std::vector<PrintModeChoice>* modes, std::string* error) {
    modes->clear();
    const PackBlock* indexBlock = FindBlock(pack, BlockSpace::Requested, 0);
    if (indexBlock == nullptr) {
        *error = "the pack has no profile index (block 0)";
        return false;
    }
    ProfileIndex index;
    std::string why;
    if (!ParseProfileIndexText(indexBlock->bytes.data(), indexBlock->bytes.size(), &index, &why)) {
        *error = "the pack's profile index cannot be read: " + why;
        return false;
    }
    // Colour matching takes the last record with the same keys; earlier ones
    // are unreachable.
    using Keys = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;
    // Later records overwrite earlier ones: if records 3 and 7 share all six keys, the map holds 7
    // and the next loop skips 3. That cannot be known until the whole index has been read.
    std::map<Keys, size_t> lastWithKeys;
    for (size_t i = 0; i < index.records.size(); ++i) {
        const ProfileRecord& r = index.records[i];
        lastWithKeys[{r.methodPosition, r.modePosition, r.mediumPosition, r.variant, r.xResolution, r.yResolution}] = i;
    }
    for (size_t i = 0; i < index.records.size(); ++i) {
        const ProfileRecord& r = index.records[i];
        // Table id 0 is skipped because block 0 is the profile index itself. A last record with id
        // 0 still hides earlier ones with its keys; they do not come back.
        if (lastWithKeys[{r.methodPosition, r.modePosition, r.mediumPosition, r.variant, r.xResolution,
                          r.yResolution}] != i ||
            r.tableId == 0) {
            continue;
        }
        TableHeader header;
        if (ReadTableHeader(pack, r.tableId, &header)) AddRecordModes(r, header, modes);
    }
    // Dropping comes before naming so that a discarded mode cannot force a suffix onto the one
    // that stays.
    DropRedundantGray(modes);
    // Negated inks put 6 before 4 before 1. Between 360 x 360 and 720 x 720, both rank 0, the
    // distances 360 and 0 put 720 first. Modes equal in every key keep their index order.
    std::stable_sort(modes->begin(), modes->end(), [](const PrintModeChoice& a, const PrintModeChoice& b) {
        const auto key = [](const PrintModeChoice& m) {
            // 720 dpi first among equal ranks: the usual choice when nothing is asked for.
            return std::make_tuple(
                -m.inks, MethodRank(m.method), ResolutionRank(m.mode.xResolution, m.mode.yResolution),
                std::abs(int64_t{m.mode.xResolution} - kPreferredResolution), m.mode.xResolution, m.mode.yResolution,
                m.record.mediumPosition, m.record.modePosition, m.record.variant);
        };
        return key(a) < key(b);
    });
    AssignNames(modes);
    if (modes->empty()) {
        *error = "the pack's profile index names no print mode the toolkit can drive";
        return false;
    }
    return true;
}

// Because the input is sorted, the mode kept for each set-up is the preferred one of its group.
std::vector<const PrintModeChoice*> EngineModes(const std::vector<PrintModeChoice>& modes) {
    std::vector<const PrintModeChoice*> picked;
    std::set<std::tuple<int32_t, HalftoneKind, bool>> seen;
    for (const PrintModeChoice& m : modes) {
        // Only error diffusion has an engine of its own for 1440 x 720.
        const bool fine =
            m.method == HalftoneKind::Diffusion && m.mode.xResolution == 1440 && m.mode.yResolution == 720;
        if (seen.insert({m.inks, m.method, fine}).second) picked.push_back(&m);
    }
    return picked;
}

// Narrows the list one option at a time and returns the first mode left, so an empty filter yields
// the head of the list. *error is written only when the result is null.
const PrintModeChoice* ChooseMode(const std::vector<PrintModeChoice>& modes, const ModeFilter& filter,
                                  std::string* error) {
    // One test per option given, in the order they are tried; the first that
    // leaves no mode is the one the message names.
    struct Criterion {
        std::string option;
        std::function<bool(const PrintModeChoice&)> passes;
        std::function<std::string(const PrintModeChoice&)> offered;  // null: list no values
        std::function<int64_t(const PrintModeChoice&)> distance;     // to what was asked
    };
    std::vector<Criterion> criteria;
    if (!filter.name.empty()) {
        const std::string wanted = Lower(filter.name);
        // The lowered name is captured by copy because it goes out of scope before the criteria
        // run. Criteria that capture by reference read only filter, which lives through the call.
        criteria.push_back({"--mode " + filter.name, [=](const PrintModeChoice& m) { return Lower(m.name) == wanted; },
                            nullptr, [=](const PrintModeChoice& m) { return EditDistance(Lower(m.name), wanted); }});
    }
    if (filter.inks != 0) {
        criteria.push_back({"--inks " + std::to_string(filter.inks),
                            [&](const PrintModeChoice& m) { return m.inks == filter.inks; },
                            [](const PrintModeChoice& m) { return std::to_string(m.inks); },
                            [&](const PrintModeChoice& m) { return std::abs(int64_t{m.inks} - filter.inks); }});
    }
    if (filter.method >= 0) {
        const HalftoneKind method = static_cast<HalftoneKind>(filter.method);
        criteria.push_back({std::string("--method ") + MethodName(method),
                            [=](const PrintModeChoice& m) { return m.method == method; },
                            [](const PrintModeChoice& m) { return std::string(MethodName(m.method)); },
                            [](const PrintModeChoice&) { return int64_t{0}; }});
    }
    // An xResolution of 0 switches the whole test off, whatever yResolution holds.
    if (filter.xResolution != 0) {
        criteria.push_back(
            {"--resolution " + ResolutionName(filter.xResolution, filter.yResolution),
             [&](const PrintModeChoice& m) {
                 return m.mode.xResolution == filter.xResolution && m.mode.yResolution == filter.yResolution;
             },
             [](const PrintModeChoice& m) { return ResolutionName(m.mode.xResolution, m.mode.yResolution); },
             [&](const PrintModeChoice& m) {
                 // The 64-bit differences cannot overflow even for extreme inputs. Against a
                 // request for 720 x 720, a 1440 x 720 mode is at distance 720.
                 return std::abs(int64_t{m.mode.xResolution} - filter.xResolution) +
                        std::abs(int64_t{m.mode.yResolution} - filter.yResolution);
             }});
    }
    if (!filter.medium.empty()) {
        const std::string wanted = Lower(filter.medium);
        criteria.push_back(
            {"--media " + filter.medium, [=](const PrintModeChoice& m) { return Lower(m.record.mediumName) == wanted; },
             [](const PrintModeChoice& m) { return m.record.mediumName; },
             [=](const PrintModeChoice& m) { return EditDistance(Lower(m.record.mediumName), wanted); }});
    }
    std::vector<const PrintModeChoice*> left;
    for (const PrintModeChoice& m : modes) left.push_back(&m);
    std::vector<std::string> kept;  // the options every remaining mode fits
    for (const Criterion& c : criteria) {
        std::vector<const PrintModeChoice*> next;
        for (const PrintModeChoice* m : left) {
            if (c.passes(*m)) next.push_back(m);
        }
        // left is replaced only when something passed. On failure it still holds the modes that
        // fitted all earlier options, and the message draws its values and nearest names from
        // those.
        if (!next.empty()) {
            left = std::move(next);
            kept.push_back(c.option);
            continue;
        }
        *error = filter.name.empty() || &c != &criteria.front() ? "no print mode of the pack fits " + c.option
                                                                : "unknown print mode '" + filter.name + "'";
        if (!kept.empty()) *error += " together with " + Join(kept, " ");
        // Sorting by nearness orders both the offered values and the nearest names below; ties,
        // including all modes for a method mismatch, keep the list order.
        std::stable_sort(left.begin(), left.end(), [&](const PrintModeChoice* a, const PrintModeChoice* b) {
            return c.distance(*a) < c.distance(*b);
        });
        if (c.offered) {
            std::vector<std::string> values;
            for (const PrintModeChoice* m : left) {
                const std::string value = c.offered(*m);
                // The linear search removes repeats while keeping the nearest value first, which a
                // sorted set would not.
                if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
            }
            *error += "; " + c.option.substr(0, c.option.find(' ')) + " can be " + Join(values, ", ");
        }
        std::vector<std::string> nearest;
        for (size_t i = 0; i < left.size() && i < kNearestModes; ++i) nearest.push_back(left[i]->name);
        *error += "; nearest: " + Join(nearest, ", ");
        return nullptr;
    }
    // With any option given, an empty list has already failed in the loop, so this covers only an
    // empty list with an empty filter.
    if (left.empty()) *error = "the pack offers no print mode";
    return left.empty() ? nullptr : left.front();
}

}  // namespace sontra52::tools

/*
 * Builds resource blocks for the tests: colour tables, the text index and a ResourceTable of id
 * and pointer pairs. BuildColorTable lays out a header, three equal axes, ink nodes and gray data
 * one after another, with the inks from the design's own function or from SimpleInks. Its 16-bit
 * header fields are written high byte first.
 */
#include "resource_builders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace sontra52::testing {

void SimpleInks(int channels, int r, int g, int b, uint8_t* out) {
    const int top = std::max({r, g, b});
    if (channels == 1) {
        // The weights add up to 100, so white gives 0 and black 255.
        out[0] = static_cast<uint8_t>(255 - (r * 30 + g * 59 + b * 11) / 100);
        return;
    }
    const int cmy[3] = {top - r, top - g, top - b};
    // The three inks repeat and the last channel is black: (200, 100, 50) with 6 channels gives 0,
    // 100, 150, 0, 100, 55.
    for (int c = 0; c < channels - 1; ++c) out[c] = static_cast<uint8_t>(cmy[c % 3]);
    out[channels - 1] = static_cast<uint8_t>(255 - top);
}

std::vector<uint8_t> EvenAxis(int n) {
    std::vector<uint8_t> axis(static_cast<size_t>(n));
    // n must be at least 2. The division rounds down, so 9 points start 0, 31, 63 and end at 255.
    for (int i = 0; i < n; ++i) axis[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 255 / (n - 1));
    return axis;
}

std::vector<uint8_t> BuildColorTable(const ColorTableDesign& design) {
    const size_t n = design.axis.size();
    const size_t c = static_cast<size_t>(design.channels);
    const size_t s = n * n * n * c;
    // Nine points and four channels take 76 + 27 + 2916 + 9 + 36 = 3064 bytes. The last n * c
    // bytes are the gray override and stay zero unless the design gives one.
    std::vector<uint8_t> block(76 + 3 * n + s + n + n * c, 0);
    auto put16 = [&](size_t at, int16_t v) {
        block[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        block[at + 1] = static_cast<uint8_t>(v & 0xFF);
    };
    block[15] = design.tableKind;
    block[24] = design.tableType;
    for (int i = 0; i < 3; ++i) {
        block[32 + static_cast<size_t>(i)] = design.dominantTrim[i];
        block[36 + static_cast<size_t>(i)] = static_cast<uint8_t>(design.pairShift[i]);
        block[42 + static_cast<size_t>(i)] = static_cast<uint8_t>(design.pairTrim[i]);
    }
    block[39] = static_cast<uint8_t>(design.saturationBoost);
    put16(48, design.densityLow);
    put16(50, design.densityHigh);
    for (int i = 0; i < 4; ++i) put16(64 + 2 * static_cast<size_t>(i), design.levels[i]);
    block[72] = block[73] = block[74] = static_cast<uint8_t>(n);
    block[75] = static_cast<uint8_t>(c);
    for (size_t a = 0; a < 3; ++a) std::copy(design.axis.begin(), design.axis.end(), block.begin() + 76 + a * n);

    // i2 runs fastest and the pointer moves on by c bytes per node, so a design.node function may
    // write no more than c bytes.
    uint8_t* node = block.data() + 76 + 3 * n;
    for (size_t i0 = 0; i0 < n; ++i0)
        for (size_t i1 = 0; i1 < n; ++i1)
            for (size_t i2 = 0; i2 < n; ++i2, node += c) {
                if (design.node) {
                    design.node(design.axis[i0], design.axis[i1], design.axis[i2], node);
                } else {
                    SimpleInks(design.channels, design.axis[i0], design.axis[i1], design.axis[i2], node);
                }
            }
    uint8_t* gray = block.data() + 76 + 3 * n + s;
    // A given gray column needs at least n entries.
    for (size_t j = 0; j < n; ++j)
        gray[j] = design.grayColumn.empty() ? static_cast<uint8_t>(255 - design.axis[j]) : design.grayColumn[j];
    if (!design.grayOverride.empty()) std::copy(design.grayOverride.begin(), design.grayOverride.end(), gray + n);
    return block;
}

std::string BuildIndex(const std::vector<IndexRecord>& records, const IndexLists& lists) {
    std::string text = "Profile index for tests\r\n/\r\nTable\tHalftone\tMethod\tMedium\tX\tY\tMode\tVariant\r\n";
    for (const IndexRecord& r : records) {
        text += std::to_string(r.tableId) + "\t" + std::to_string(r.halftoneId) + "\t" + r.method + "\t" + r.medium +
                "\t" + std::to_string(r.xResolution) + "\t" + std::to_string(r.yResolution) + "\t" + r.mode + "\t" +
                std::to_string(r.variant) + "\r\n";
    }
    text += "/end\r\n";
    auto list = [&](const std::vector<std::string>& names, const std::string& lead) {
        std::string line = lead;
        // The tab is added only once the line has text, so a list without a lead does not start
        // with one.
        for (const std::string& name : names) line += (line.empty() ? "" : "\t") + name;
        text += line + "\r\n";
    };
    list(lists.methods, "");
    list(lists.media, lists.mediaBase);
    list(lists.modes, "");
    text += "/\r\n";
    // The zero is part of the string, so BlockStore::Put copies it along with the text.
    text.push_back('\0');
    return text;
}

ResourceTableBuilder& ResourceTableBuilder::Add(int32_t id, const void* block) {
    // Only the pointer is kept, so the block must outlive the use of any table built from it.
    entries_.push_back({id, block});
    return *this;
}

const ResourceTable* ResourceTableBuilder::Table() {
    const size_t head = offsetof(ResourceTable, entries);
    // Room for one entry is kept even when there are none. The returned pointer leads into
    // storage_, so the next Table() call overwrites or moves what it points to.
    storage_.assign(head + std::max<size_t>(1, entries_.size()) * sizeof(ResourceEntry), 0);
    const auto count = static_cast<int32_t>(entries_.size());
    std::memcpy(storage_.data(), &count, sizeof count);
    if (!entries_.empty())
        std::memcpy(storage_.data() + head, entries_.data(), entries_.size() * sizeof(ResourceEntry));
    return reinterpret_cast<const ResourceTable*>(storage_.data());
}

}  // namespace sontra52::testing

/*
 * Lays an index out as tab-separated lines in one byte buffer: records between a '/' and a '/end'
 * line, then methods, media and modes on one line each, in that fixed order.
 */
#include "generate/index_text_writer.h"

namespace sontra52::tools {
namespace {

void AppendLine(std::vector<uint8_t>* out, const std::string& line) {
    out->insert(out->end(), line.begin(), line.end());
    out->push_back('\r');
    out->push_back('\n');
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string line;
    // The tab goes before a name once the line holds text, so A and B give A, tab, B with none
    // trailing.
    for (const std::string& name : names) line += (line.empty() ? "" : "\t") + name;
    return line;
}

}  // namespace

std::vector<uint8_t> FormatIndexText(const IndexText& index) {
    std::vector<uint8_t> out;
    AppendLine(&out, index.comment);
    AppendLine(&out, "/");
    AppendLine(&out, "Table\tHalftone\tMethod\tMedium\tX\tY\tMode\tVariant");
    for (const IndexLine& r : index.records) {
        AppendLine(&out, std::to_string(r.tableId) + "\t" + std::to_string(r.halftoneId) + "\t" + r.method + "\t" +
                             r.medium + "\t" + std::to_string(r.xResolution) + "\t" + std::to_string(r.yResolution) +
                             "\t" + r.mode + "\t" + std::to_string(r.variant));
    }
    AppendLine(&out, "/end");
    // An empty list still writes its CR LF, so the lists after it keep their line.
    AppendLine(&out, JoinNames(index.methods));
    // The base is always written: a first medium starting with 'P' would
    // otherwise be read as a name with base 0.
    AppendLine(&out, std::to_string(index.mediaBase) + (index.media.empty() ? "" : "\t") + JoinNames(index.media));
    AppendLine(&out, JoinNames(index.modes));
    AppendLine(&out, "/");
    out.push_back(0);
    return out;
}

}  // namespace sontra52::tools

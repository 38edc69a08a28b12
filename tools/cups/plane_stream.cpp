/*
 * Writes and reads the ink-plane stream one row at a time. A writer calls StartPlaneStream, then
 * for each page StartPlanePage, WritePlaneRow once per row and FinishPlanePage, and at the end
 * FinishPlaneStream; inPage and rowsLeft refuse page and row calls out of that order. A reader
 * calls OpenPlaneStream, then ReadPlanePage until it reports done, with ReadPlaneRow for each row
 * in between. Both sides carry a running CRC-32 that starts with the page header and takes in
 * every row record, and both put page headers through CheckPage. A failure returns false with the
 * reason in *error.
 */
#include "cups/plane_stream.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "cups/packbits.h"
#include "pack/byte_order.h"

namespace sontra52::tools {
namespace {

using plane_stream::Ink;

// zlib reads a null buffer as a request for the initial value.
uint32_t Crc(uint32_t crc, const uint8_t* data, size_t size) {
    // An empty vector may hand over a null pointer, and crc32 would then answer 0 and lose the sum
    // so far.
    if (size == 0) return crc;
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

// Returns the reason a page is refused, or an empty string for a good one. Writer and reader share
// it, so both sides hold a page to the same limits.
std::string CheckPage(const PlanePage& page) {
    using namespace plane_stream;
    if (page.width == 0 || page.height == 0 || page.width > kMaxDots || page.height > kMaxDots) {
        return "page size " + std::to_string(page.width) + " x " + std::to_string(page.height) +
               " dots is outside 1.." + std::to_string(kMaxDots);
    }
    if (page.xResolution == 0 || page.yResolution == 0 || page.xResolution > kMaxResolution ||
        page.yResolution > kMaxResolution) {
        return "resolution " + std::to_string(page.xResolution) + " x " + std::to_string(page.yResolution) +
               " dpi is outside 1.." + std::to_string(kMaxResolution);
    }
    // The sums are taken in 64 bits because left and top can hold any 32-bit value when they come
    // from a stream: left 4294967295 plus width 2 would wrap to 1 and pass.
    if (uint64_t{page.left} + page.width > page.paperWidth || uint64_t{page.top} + page.height > page.paperHeight ||
        page.paperWidth > 2 * kMaxDots || page.paperHeight > 2 * kMaxDots) {
        return "the planes do not lie on the paper of " + std::to_string(page.paperWidth) + " x " +
               std::to_string(page.paperHeight) + " dots";
    }
    // EngineInkOrder returns an empty list for counts other than 1, 4 and 6, so two inks never
    // match. An empty ink list would match that result, hence the separate test. Unknown ink codes
    // from a stream fail here too.
    if (page.inks.empty() || page.inks != EngineInkOrder(static_cast<int32_t>(page.inks.size()))) {
        return "the inks are not black, cyan-magenta-yellow-black or those and light cyan, light magenta";
    }
    if (page.modeName.size() > kMaxModeName) return "the mode name is longer than 255 bytes";
    // PlanePage keeps the densities in 32 bits but the header has 16 for each, so a larger value
    // would be cut off by AppendS16Le.
    if (page.densityLow < INT16_MIN || page.densityLow > INT16_MAX || page.densityHigh < INT16_MIN ||
        page.densityHigh > INT16_MAX) {
        return "the densities do not fit 16 bits";
    }
    return "";
}

// Negative values go out as two's complement: -1 becomes 65535, and the reader's cast to int16_t
// turns it back into -1.
void AppendS16Le(std::vector<uint8_t>* out, int32_t value) { AppendU16Le(out, static_cast<uint16_t>(value)); }

bool Put(PlaneStreamWriter* writer, const std::vector<uint8_t>& bytes, std::string* error) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), writer->file) != bytes.size()) {
        *error = std::string("writing the plane stream failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Reads exactly size bytes; what names the part for the message.
bool Get(PlaneStreamReader* reader, uint8_t* out, size_t size, const std::string& what, std::string* error) {
    if (size == 0) return true;
    // A short count is either a read error or the end of the file; ferror tells which one to
    // report.
    const size_t got = std::fread(out, 1, size, reader->file);
    if (got == size) return true;
    *error = reader->name + ": " +
             (std::ferror(reader->file) ? std::string("reading failed: ") + std::strerror(errno)
                                        : "the stream ends inside " + what + "; it is truncated");
    return false;
}

std::string PageName(const PlaneStreamReader& reader) { return "page " + std::to_string(reader.pages); }

}  // namespace

std::vector<Ink> EngineInkOrder(int32_t planes) {
    switch (planes) {
        case 1:
            return {Ink::Black};
        case 4:
            return {Ink::Cyan, Ink::Magenta, Ink::Yellow, Ink::Black};
        case 6:
            return {Ink::Cyan, Ink::Magenta, Ink::Yellow, Ink::Black, Ink::LightCyan, Ink::LightMagenta};
        // CheckPage relies on this empty list to refuse other plane counts.
        default:
            return {};
    }
}

const char* InkName(Ink ink) {
    switch (ink) {
        case Ink::Cyan:
            return "cyan";
        case Ink::Magenta:
            return "magenta";
        case Ink::Yellow:
            return "yellow";
        case Ink::Black:
            return "black";
        case Ink::LightCyan:
            return "light-cyan";
        case Ink::LightMagenta:
            return "light-magenta";
    }
    return "?";
}

bool StartPlaneStream(std::FILE* file, PlaneStreamWriter* writer, std::string* error) {
    *writer = PlaneStreamWriter{};
    writer->file = file;
    // Magic 8, version 2, header size 2 and flags 4 bytes add up to kFileHeaderBytes.
    std::vector<uint8_t> header(std::begin(plane_stream::kMagic), std::end(plane_stream::kMagic));
    AppendU16Le(&header, plane_stream::kVersion);
    AppendU16Le(&header, plane_stream::kFileHeaderBytes);
    AppendU32Le(&header, 0);
    return Put(writer, header, error);
}

bool StartPlanePage(PlaneStreamWriter* writer, const PlanePage& page, std::string* error) {
    if (writer->inPage) {
        *error = "a page was started before the last one was finished";
        return false;
    }
    if (const std::string why = CheckPage(page); !why.empty()) {
        *error = "cannot write page " + std::to_string(writer->pages + 1) + ": " + why;
        return false;
    }
    std::vector<uint8_t> header(std::begin(plane_stream::kPageTag), std::end(plane_stream::kPageTag));
    // The size counts the whole header, tag included: 4 inks and a 5-letter mode name give 48 + 4
    // + 5 = 57.
    AppendU32Le(&header,
                plane_stream::kPageFixedBytes + static_cast<uint32_t>(page.inks.size() + page.modeName.size()));
    // ReadPlanePage loads these from fixed offsets 8 to 36, so the order here must stay in step
    // with it.
    for (uint32_t value : {page.width, page.height, page.xResolution, page.yResolution, page.paperWidth,
                           page.paperHeight, page.left, page.top}) {
        AppendU32Le(&header, value);
    }
    AppendS16Le(&header, page.densityLow);
    AppendS16Le(&header, page.densityHigh);
    header.push_back(static_cast<uint8_t>(page.inks.size()));
    header.push_back(static_cast<uint8_t>(page.modeName.size()));
    header.insert(header.end(), {0, 0});  // reserved
    for (Ink ink : page.inks) header.push_back(static_cast<uint8_t>(ink));
    header.insert(header.end(), page.modeName.begin(), page.modeName.end());
    // The writer keeps its own copy, since each row needs the width and the ink count again.
    writer->page = page;
    writer->rowsLeft = page.height;
    writer->inPage = true;
    writer->pages++;
    // Starts the page's sum over the complete header, tag and size field included.
    writer->crc = Crc(0, header.data(), header.size());
    return Put(writer, header, error);
}

bool WritePlaneRow(PlaneStreamWriter* writer, const uint8_t* planes, size_t planeStride, std::string* error) {
    if (!writer->inPage || writer->rowsLeft == 0) {
        *error = "a row was written outside a page or past its last row";
        return false;
    }
    // Only this many bytes of each plane are encoded; planeStride may be larger, and the padding
    // is left out.
    const uint32_t rowBytes = PlaneRowBytes(writer->page);
    std::vector<uint8_t>& out = writer->buffer;
    out.clear();
    for (size_t k = 0; k < writer->page.inks.size(); ++k) {
        const size_t at = out.size();
        // Holds the place of the u16 length, which is known only after encoding. The place is kept
        // as an index because out may move when it grows.
        out.resize(at + 2);
        PackBitsEncode(planes + k * planeStride, rowBytes, &out);
        // Fits 16 bits: the widest page, 65536 dots, has 8192-byte rows, which PackBitsBound puts
        // at 8256 bytes at most.
        const size_t length = out.size() - at - 2;
        out[at] = static_cast<uint8_t>(length);
        out[at + 1] = static_cast<uint8_t>(length >> 8);
    }
    // The length fields are summed along with the packed data, as ReadPlaneRow does.
    writer->crc = Crc(writer->crc, out.data(), out.size());
    writer->rowsLeft--;
    return Put(writer, out, error);
}

bool FinishPlanePage(PlaneStreamWriter* writer, std::string* error) {
    if (!writer->inPage || writer->rowsLeft != 0) {
        *error = "page " + std::to_string(writer->pages) + " was finished with " + std::to_string(writer->rowsLeft) +
                 " rows still to write";
        return false;
    }
    writer->inPage = false;
    std::vector<uint8_t> checksum;
    // The checksum follows the last row and is not part of its own sum.
    AppendU32Le(&checksum, writer->crc);
    return Put(writer, checksum, error);
}

bool FinishPlaneStream(PlaneStreamWriter* writer, std::string* error) {
    if (writer->inPage) {
        *error = "the stream was finished inside page " + std::to_string(writer->pages);
        return false;
    }
    std::vector<uint8_t> end(std::begin(plane_stream::kEndTag), std::end(plane_stream::kEndTag));
    // The count lets the reader notice whole pages missing from the stream.
    AppendU32Le(&end, writer->pages);
    if (!Put(writer, end, error)) return false;
    // Bytes may still sit in the stdio buffer, so a write failure can first show up here.
    if (std::fflush(writer->file) != 0) {
        *error = std::string("writing the plane stream failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool OpenPlaneStream(std::FILE* file, const std::string& name, PlaneStreamReader* reader, std::string* error) {
    *reader = PlaneStreamReader{};
    reader->file = file;
    reader->name = name;
    uint8_t header[plane_stream::kFileHeaderBytes];
    if (!Get(reader, header, sizeof header, "the file header", error)) return false;
    // Tested before the version, so a file of another kind is not reported as an unsupported
    // version.
    if (std::memcmp(header, plane_stream::kMagic, sizeof plane_stream::kMagic) != 0) {
        *error = name + ": not a Sontra52 plane stream";
        return false;
    }
    const uint32_t version = LoadU16Le(header + 8);
    // Another header size or any flag set is refused with the same message as another version.
    if (version != plane_stream::kVersion || LoadU16Le(header + 10) != plane_stream::kFileHeaderBytes ||
        LoadU32Le(header + 12) != 0) {
        *error = name + ": plane stream version " + std::to_string(version) + " is not supported (this reads " +
                 std::to_string(plane_stream::kVersion) + ")";
        return false;
    }
    return true;
}

// Call it right after the file header or after the last row of a page, because it takes the next 8
// bytes as a tag and a number.
bool ReadPlanePage(PlaneStreamReader* reader, bool* done, std::string* error) {
    *done = false;
    uint8_t fixed[plane_stream::kPageFixedBytes];
    const std::string where = "the header of page " + std::to_string(reader->pages + 1);
    // Only 8 bytes at first: the end record is no longer than that, and asking for a full page
    // header would report a complete stream as truncated.
    if (!Get(reader, fixed, 8, where + " or the end record", error)) return false;
    if (std::memcmp(fixed, plane_stream::kEndTag, 4) == 0) {
        if (LoadU32Le(fixed + 4) != reader->pages) {
            *error = reader->name + ": the end record counts " + std::to_string(LoadU32Le(fixed + 4)) +
                     " pages, the stream holds " + std::to_string(reader->pages);
            return false;
        }
        if (std::fgetc(reader->file) != EOF) {
            *error = reader->name + ": data follows the end record";
            return false;
        }
        *done = true;
        return true;
    }
    if (std::memcmp(fixed, plane_stream::kPageTag, 4) != 0) {
        *error = reader->name + ": " + where + " is damaged (no page tag)";
        return false;
    }
    const uint32_t headerBytes = LoadU32Le(fixed + 4);
    // Checked before rest is allocated, which keeps it to 6 + 255 = 261 bytes whatever the stream
    // claims.
    if (headerBytes < plane_stream::kPageFixedBytes ||
        headerBytes > plane_stream::kPageFixedBytes + plane_stream::kMaxPlanes + plane_stream::kMaxModeName) {
        *error = reader->name + ": " + where + " is damaged (header size " + std::to_string(headerBytes) + ")";
        return false;
    }
    if (!Get(reader, fixed + 8, plane_stream::kPageFixedBytes - 8, where, error)) return false;
    std::vector<uint8_t> rest(headerBytes - plane_stream::kPageFixedBytes);
    if (!Get(reader, rest.data(), rest.size(), where, error)) return false;
    PlanePage page;
    page.width = LoadU32Le(fixed + 8);
    page.height = LoadU32Le(fixed + 12);
    page.xResolution = LoadU32Le(fixed + 16);
    page.yResolution = LoadU32Le(fixed + 20);
    page.paperWidth = LoadU32Le(fixed + 24);
    page.paperHeight = LoadU32Le(fixed + 28);
    page.left = LoadU32Le(fixed + 32);
    page.top = LoadU32Le(fixed + 36);
    page.densityLow = static_cast<int16_t>(LoadU16Le(fixed + 40));
    page.densityHigh = static_cast<int16_t>(LoadU16Le(fixed + 42));
    const uint32_t planes = fixed[44];
    const uint32_t nameLength = fixed[45];
    // The ink codes and the name must fill rest exactly; the copies below index it by these two
    // counts.
    if (planes + nameLength != rest.size() || fixed[46] != 0 || fixed[47] != 0) {
        *error = reader->name + ": " + where + " is damaged (its sizes disagree)";
        return false;
    }
    for (uint32_t k = 0; k < planes; ++k) page.inks.push_back(static_cast<Ink>(rest[k]));
    page.modeName.assign(rest.begin() + planes, rest.end());
    if (const std::string why = CheckPage(page); !why.empty()) {
        *error = reader->name + ": page " + std::to_string(reader->pages + 1) + ": " + why;
        return false;
    }
    // The reader's state changes only once the header has passed every check.
    reader->page = page;
    reader->pages++;
    reader->row = 0;
    // Chaining the two parts gives the same sum as the writer's single pass over the header.
    reader->crc = Crc(Crc(0, fixed, sizeof fixed), rest.data(), rest.size());
    return true;
}

// planes must have room for one packed row per ink: 10 dots and 4 inks take 4 x 2 = 8 bytes.
// Before the first page the height is 0, so a call is refused.
bool ReadPlaneRow(PlaneStreamReader* reader, uint8_t* planes, std::string* error) {
    const PlanePage& page = reader->page;
    if (reader->row >= page.height) {
        *error = reader->name + ": " + PageName(*reader) + " has no row " + std::to_string(reader->row);
        return false;
    }
    const uint32_t rowBytes = PlaneRowBytes(page);
    const std::string where = PageName(*reader) + ", row " + std::to_string(reader->row);
    for (size_t k = 0; k < page.inks.size(); ++k) {
        uint8_t length[2];
        if (!Get(reader, length, 2, where, error)) return false;
        const size_t size = LoadU16Le(length);
        // A longer record cannot come from the encoder, so it is refused before its data is read.
        if (size > PackBitsBound(rowBytes)) {
            *error = reader->name + ": " + where + " is damaged (" + std::to_string(size) + " bytes for a " +
                     std::to_string(rowBytes) + "-byte row)";
            return false;
        }
        reader->buffer.resize(size);
        if (!Get(reader, reader->buffer.data(), size, where, error)) return false;
        reader->crc = Crc(Crc(reader->crc, length, 2), reader->buffer.data(), size);
        // Planes are written back to back with no padding, unlike the writer's input with its own
        // stride.
        const PackBitsResult result = PackBitsDecode(reader->buffer.data(), size, planes + k * rowBytes, rowBytes);
        if (result != PackBitsResult::Ok) {
            *error = reader->name + ": " + where + ", " + InkName(page.inks[k]) + " is damaged (it decodes to " +
                     (result == PackBitsResult::Short ? "less" : "more") + " than " + std::to_string(rowBytes) +
                     " bytes)";
            return false;
        }
    }
    // Rows before the last return here with the page checksum still unread, so their dots are
    // confirmed only when the last row's call succeeds.
    if (++reader->row < page.height) return true;
    uint8_t checksum[plane_stream::kPageChecksumBytes];
    if (!Get(reader, checksum, sizeof checksum, "the checksum of " + PageName(*reader), error)) return false;
    // Catches damage that still decodes to full rows, such as a changed literal byte. The call
    // then fails although planes has already been filled.
    if (LoadU32Le(checksum) != reader->crc) {
        *error = reader->name + ": " + PageName(*reader) + " is damaged (its checksum does not match)";
        return false;
    }
    return true;
}

}  // namespace sontra52::tools

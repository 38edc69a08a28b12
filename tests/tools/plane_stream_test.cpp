// The ink-plane stream: PackBits keeps every row exactly and never packs
// worse than its bound, pages come back as written, and every truncated or
// damaged stream is refused with a message saying where.
#include "cups/plane_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>

#include "cups/packbits.h"

namespace sontra52::tools {
namespace {

using plane_stream::Ink;

// Takes ints so that the tables can mix hex constants and computed values without narrowing errors
// inside the braces.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> Repeat(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// Neighbouring bytes differ by 7 modulo 256, so the data holds no run and must be coded as
// literals.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
    return out;
}

std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out;
    PackBitsEncode(row.data(), row.size(), &out);
    return out;
}

TEST(PackBits, RowsComeBackExactlyWithinTheBound) {
    struct Case {
        const char* name;
        std::vector<uint8_t> row;
        // Given where the exact coding matters, not just that it can be undone.
        std::vector<uint8_t> encoded;  // empty: only the round trip is checked
    };
    // A fixed seed makes the same noise on each run. About a third of the bytes are forced to
    // zero, so short runs keep breaking up the literals.
    std::mt19937 random(5);
    std::vector<uint8_t> noisy(8256);
    for (uint8_t& b : noisy) b = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
    // A count byte n up to 0x7F announces n + 1 literal bytes, and one from 0x81 up repeats the
    // next byte 257 - n times: 0xFE gives 3 and 0x81 gives 128, the longest. A run of 129
    // therefore leaves one byte over, coded as a literal. The pair in 1 2 2 3 stays in the literal
    // because splitting would take 6 bytes instead of 5.
    const Case cases[] = {
        {"one byte", Bytes({0x5A}), Bytes({0x00, 0x5A})},
        {"two equal bytes", Bytes({9, 9}), Bytes({0xFF, 9})},
        {"run of 128", Repeat(128, 0), Bytes({0x81, 0x00})},
        {"run of 129", Repeat(129, 0xFF), Bytes({0x81, 0xFF, 0x00, 0xFF})},
        {"run of 130", Repeat(130, 3), Bytes({0x81, 3, 0xFF, 3})},
        {"literal of 128", Counting(128), Join({Bytes({0x7F}), Counting(128)})},
        {"literal of 129", Counting(129), Join({Bytes({0x7F}), Counting(128), Bytes({0x00, Counting(129)[128]})})},
        {"pair inside a literal", Bytes({1, 2, 2, 3}), Bytes({0x03, 1, 2, 2, 3})},
        {"literal then run", Bytes({1, 2, 7, 7, 7}), Bytes({0x01, 1, 2, 0xFE, 7})},
        {"run then literal", Bytes({7, 7, 7, 1, 2}), Bytes({0xFE, 7, 0x01, 1, 2})},
        {"long mixed row", Join({Repeat(300, 0), Counting(257), Repeat(3, 1), Counting(1)}), {}},
        {"noise", noisy, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> encoded = Encode(c.row);
        if (!c.encoded.empty()) {
            EXPECT_EQ(encoded, c.encoded);
        }
        EXPECT_LE(encoded.size(), PackBitsBound(c.row.size()));
        // Filled with 0xAA so that a byte the decoder never wrote stands out, which a zeroed
        // buffer would hide in rows of zeros.
        std::vector<uint8_t> decoded(c.row.size(), 0xAA);
        ASSERT_EQ(PackBitsDecode(encoded.data(), encoded.size(), decoded.data(), decoded.size()), PackBitsResult::Ok);
        EXPECT_EQ(decoded, c.row);
    }
}

TEST(PackBits, DataThatDoesNotFillTheRowExactlyIsRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        size_t rowSize;
        PackBitsResult result;
    };
    // Ok requires that the row is full when the data ends. Short means the data ran out first,
    // Long that it would write past the row or goes on after it is full. 0x80 writes nothing and
    // is allowed even behind a full row, while 0x81 asks for 128 bytes and is too much for a row
    // of 127.
    const Case cases[] = {
        {"exact", Bytes({0x01, 4, 5, 0xFE, 6}), 5, PackBitsResult::Ok},
        {"no-op count is skipped", Bytes({0x80, 0x00, 4, 0x80}), 1, PackBitsResult::Ok},
        {"empty", {}, 1, PackBitsResult::Short},
        {"literal cut short", Bytes({0x03, 1, 2}), 4, PackBitsResult::Short},
        {"repeat without its byte", Bytes({0x00, 1, 0xFD}), 5, PackBitsResult::Short},
        {"row not filled", Bytes({0xFE, 1}), 4, PackBitsResult::Short},
        {"literal past the row", Bytes({0x03, 1, 2, 3, 4}), 3, PackBitsResult::Long},
        {"repeat past the row", Bytes({0x81, 0}), 127, PackBitsResult::Long},
        {"data after a full row", Bytes({0x00, 1, 0x00, 2}), 1, PackBitsResult::Long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> row(c.rowSize);
        EXPECT_EQ(PackBitsDecode(c.data.data(), c.data.size(), row.data(), row.size()), c.result);
    }
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file belongs to the returned pointer and is closed with it; a file from tmpfile is deleted
// on closing.
File Temporary() { return File(std::tmpfile(), &std::fclose); }

std::vector<uint8_t> Contents(std::FILE* file) {
    // Besides going back to the start, the rewind is what C requires between writing a stream and
    // reading it.
    std::rewind(file);
    std::vector<uint8_t> bytes;
    // c is an int because a byte of 0xFF has to stay distinct from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

File FromBytes(const std::vector<uint8_t>& bytes) {
    File file = Temporary();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    std::rewind(file.get());
    return file;
}

struct WrittenPage {
    PlanePage page;
    std::vector<std::vector<uint8_t>> rows;  // planes x rowBytes per row
};

// The two resolutions differ, one density is negative and the offsets are unequal, so swapped
// fields or a lost sign would show. The paper leaves 10 dots on the left and right and one row
// above and below: 13 x 3 dots lie on 33 x 5.
PlanePage MakePage(uint32_t width, uint32_t height, int32_t planes, const char* mode) {
    PlanePage page;
    page.width = width;
    page.height = height;
    page.xResolution = 720;
    page.yResolution = 360;
    page.paperWidth = width + 20;
    page.paperHeight = height + 2;
    page.left = 10;
    page.top = 1;
    page.densityLow = 350;
    page.densityHigh = -12;
    page.inks = EngineInkOrder(planes);
    page.modeName = mode;
    return page;
}

// Two pages: a narrow one-plane page (13 dots: a partial last byte) and a
// six-plane page with runs and noise.
std::vector<WrittenPage> SamplePages() {
    // The fixed seed gives the same pages on each call, so offsets into the written stream stay
    // valid.
    std::mt19937 random(11);
    std::vector<WrittenPage> pages = {{MakePage(13, 3, 1, "text-black"), {}},
                                      {MakePage(700, 5, 6, "photo-6ink-diffusion-720x360"), {}}};
    for (WrittenPage& p : pages) {
        const size_t bytes = PlaneRowBytes(p.page) * p.page.inks.size();
        for (uint32_t y = 0; y < p.page.height; ++y) {
            std::vector<uint8_t> row(bytes);
            // Even rows are noise. Odd rows step up by one after 200 bytes, which gives long runs
            // on the wide page and plain zeros on the narrow one.
            for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(y % 2 == 0 ? random() : i / 200);
            p.rows.push_back(row);
        }
    }
    return pages;
}

// Shows the order the writer needs: start the stream, then for each page start it, write exactly
// its height in rows and finish it, and finish the stream last. One row call carries all planes of
// that row, while the size passed is that of a single plane.
std::vector<uint8_t> WriteStream(const std::vector<WrittenPage>& pages) {
    File file = Temporary();
    PlaneStreamWriter writer;
    std::string error;
    EXPECT_TRUE(StartPlaneStream(file.get(), &writer, &error)) << error;
    for (const WrittenPage& p : pages) {
        EXPECT_TRUE(StartPlanePage(&writer, p.page, &error)) << error;
        for (const auto& row : p.rows) EXPECT_TRUE(WritePlaneRow(&writer, row.data(), PlaneRowBytes(p.page), &error));
        EXPECT_TRUE(FinishPlanePage(&writer, &error)) << error;
    }
    EXPECT_TRUE(FinishPlaneStream(&writer, &error)) << error;
    return Contents(file.get());
}

// Reads a whole stream; false with the reader's message on the first refusal.
bool ReadStream(const std::vector<uint8_t>& bytes, std::vector<WrittenPage>* pages, std::string* error) {
    File file = FromBytes(bytes);
    PlaneStreamReader reader;
    // The name given here is what the reader puts in front of its messages; the truncation test
    // looks for it.
    if (!OpenPlaneStream(file.get(), "job.planes", &reader, error)) return false;
    for (bool done = false;;) {
        // done is set when the end record is reached and not a page, so it must be tested before
        // reader.page is used.
        if (!ReadPlanePage(&reader, &done, error)) return false;
        if (done) return true;
        WrittenPage& p = pages->emplace_back();
        p.page = reader.page;
        for (uint32_t y = 0; y < p.page.height; ++y) {
            // Room for the row in all inks, one plane behind the other, the same layout that the
            // writer was given.
            std::vector<uint8_t>& row = p.rows.emplace_back(PlaneRowBytes(p.page) * p.page.inks.size());
            if (!ReadPlaneRow(&reader, row.data(), error)) return false;
        }
    }
}

// Row bytes are compared as a whole, so the planes must come back in order as well as in content.
TEST(PlaneStream, PagesComeBackAsWritten) {
    const std::vector<WrittenPage> written = SamplePages();
    std::vector<WrittenPage> read;
    std::string error;
    ASSERT_TRUE(ReadStream(WriteStream(written), &read, &error)) << error;
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const PlanePage& a = read[i].page;
        const PlanePage& b = written[i].page;
        EXPECT_EQ(
            std::tie(a.width, a.height, a.xResolution, a.yResolution, a.densityLow, a.densityHigh, a.inks, a.modeName),
            std::tie(b.width, b.height, b.xResolution, b.yResolution, b.densityLow, b.densityHigh, b.inks, b.modeName));
        EXPECT_EQ(read[i].rows, written[i].rows);
    }
}

// Even with no pages there is a header and an end record, which is how an empty job differs from a
// stream that was cut off.
TEST(PlaneStream, AnEmptyJobIsAStreamOfNoPages) {
    std::vector<WrittenPage> read;
    std::string error;
    EXPECT_TRUE(ReadStream(WriteStream({}), &read, &error)) << error;
    EXPECT_TRUE(read.empty());
}

// Some cuts fall exactly between two pages, where all that was read so far is whole. Only the
// missing end record can give those away, and they must be called truncated as well.
TEST(PlaneStream, EveryTruncationIsRefused) {
    const std::vector<uint8_t> bytes = WriteStream(SamplePages());
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<WrittenPage> read;
        std::string error;
        ASSERT_FALSE(ReadStream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size), &read, &error)) << size;
        EXPECT_NE(error.find("job.planes: "), std::string::npos) << error;
        EXPECT_NE(error.find("truncated"), std::string::npos) << size << ": " << error;
    }
}

TEST(PlaneStream, DamageIsRefusedWithItsPlace) {
    const std::vector<uint8_t> good = WriteStream(SamplePages());
    const size_t firstPage = plane_stream::kFileHeaderBytes;
    // Behind the fixed part of the page header come one byte per ink and the characters of the
    // mode name, then the first row.
    const size_t firstRow = firstPage + plane_stream::kPageFixedBytes + 1 + 10;  // one ink, "text-black"
    struct Case {
        const char* name;
        size_t offset;
        int value;  // replaces the byte; -1 appends a byte at the end instead
        const char* message;
    };
    // Damage is caught at different depths. Impossible header values are named directly: a left
    // edge of 21 puts 13 dots up to 34 on paper 33 wide. A count of 0x7F in the packed data asks
    // for 128 bytes and overruns the row. A changed dot or mode name still reads as valid, so only
    // the page checksum can find it. Pages are counted from 1 in the messages, rows from 0.
    const Case cases[] = {
        {"magic", 1, 'X', "not a Sontra52 plane stream"},
        {"version", 8, 2, "version 2 is not supported"},
        {"page tag", firstPage, 'X', "the header of page 1 is damaged"},
        {"header size", firstPage + 4, 0xFF, "the header of page 1 is damaged"},
        {"plane count", firstPage + 44, 2, "the header of page 1 is damaged"},
        {"width", firstPage + 8, 0, "page 1: page size 0 x 3 dots"},
        {"ink code", firstPage + 48, 1, "page 1: the inks are not"},
        {"resolution", firstPage + 19, 0x40, "page 1: resolution"},
        {"planes beside the paper", firstPage + 32, 21, "page 1: the planes do not lie on the paper of 33 x 5"},
        {"row length", firstRow, 9, "page 1, row 0"},
        {"packed data", firstRow + 2, 0x7F, "page 1, row 0, black is damaged"},
        {"a dot", firstRow + 3, 0x55, "page 1 is damaged (its checksum does not match)"},
        {"mode name", firstPage + 50, 'X', "page 1 is damaged (its checksum does not match)"},
        {"end count", good.size() - 4, 3, "the end record counts 3 pages, the stream holds 2"},
        {"trailing data", 0, -1, "data follows the end record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        if (c.value < 0) {
            bytes.push_back(0);
        } else {
            // Guards the table itself: if the byte already had that value, the stream would be
            // undamaged and the case would test nothing.
            ASSERT_NE(bytes[c.offset], c.value);
            bytes[c.offset] = static_cast<uint8_t>(c.value);
        }
        std::vector<WrittenPage> read;
        std::string error;
        EXPECT_FALSE(ReadStream(bytes, &read, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Refusing at StartPlanePage means a bad page is caught before its rows are written, instead of
// when the finished stream is read.
TEST(PlaneStream, TheWriterRefusesWhatTheReaderWould) {
    struct Case {
        const char* name;
        PlanePage page;
        const char* message;
    };
    PlanePage noInks = MakePage(8, 1, 1, "");
    noInks.inks.clear();
    PlanePage swapped = MakePage(8, 1, 4, "");
    std::swap(swapped.inks[0], swapped.inks[1]);
    PlanePage longName = MakePage(8, 1, 1, "");
    longName.modeName.assign(256, 'm');
    PlanePage narrowPaper = MakePage(30, 1, 1, "");  // 30 dots from left 10
    narrowPaper.paperWidth = 39;
    // The values sit just past each limit: 65537 dots, where 65536 is the most, 256 characters of
    // name against 255, and a right edge at 10 + 30 = 40 on paper 39 wide.
    const Case cases[] = {
        {"no width", MakePage(0, 1, 1, ""), "page size 0 x 1"},
        {"too tall", MakePage(8, plane_stream::kMaxDots + 1, 1, ""), "page size 8 x 65537"},
        {"no inks", noInks, "the inks are not"},
        {"inks out of order", swapped, "the inks are not"},
        {"long name", longName, "longer than 255"},
        {"paper too narrow", narrowPaper, "do not lie on the paper of 39 x 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream for each case, so that one refused page cannot influence the next.
        File file = Temporary();
        PlaneStreamWriter writer;
        std::string error;
        ASSERT_TRUE(StartPlaneStream(file.get(), &writer, &error));
        EXPECT_FALSE(StartPlanePage(&writer, c.page, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Rows must fill the page exactly.
    File file = Temporary();
    PlaneStreamWriter writer;
    std::string error;
    const uint8_t row[1] = {0xFF};
    ASSERT_TRUE(StartPlaneStream(file.get(), &writer, &error));
    ASSERT_TRUE(StartPlanePage(&writer, MakePage(8, 2, 1, ""), &error));
    ASSERT_TRUE(WritePlaneRow(&writer, row, 1, &error));
    // With one of two rows written neither the page nor the stream may finish. Both refusals leave
    // the page open, which is why the second row is still accepted after them.
    EXPECT_FALSE(FinishPlanePage(&writer, &error));
    EXPECT_FALSE(FinishPlaneStream(&writer, &error));
    ASSERT_TRUE(WritePlaneRow(&writer, row, 1, &error));
    // A third row is refused for a page of two, and this does not spoil the page: it can still be
    // finished.
    EXPECT_FALSE(WritePlaneRow(&writer, row, 1, &error));
    EXPECT_TRUE(FinishPlanePage(&writer, &error)) << error;
}

}  // namespace
}  // namespace sontra52::tools

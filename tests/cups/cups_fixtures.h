// Shared pieces of the CUPS tests: CUPS raster files written and read with
// libcups, commands run with their output captured, plane streams read
// whole, and what `sontra52 print` makes of the same pixels.
#pragma once

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_fixtures.h"
#include "cups/plane_stream.h"
#include "image/image.h"
#include "image_fixtures.h"

namespace sontra52::tools::testing {

// One raster page: samples as the raster holds them (16-bit in host order).
struct RasterPage {
    uint32_t width = 0;
    uint32_t height = 0;
    cups_cspace_t colorSpace = CUPS_CSPACE_RGB;
    uint32_t bits = 8;
    uint32_t xResolution = 360;
    uint32_t yResolution = 360;
    std::vector<uint16_t> samples;      // width x height x channels
    uint32_t rowsWritten = UINT32_MAX;  // fewer than height: a truncated page
};

inline uint32_t Channels(cups_cspace_t space) {
    if (space == CUPS_CSPACE_CMYK) return 4;
    return space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB ? 3 : 1;
}

// A page with a colour gradient, a dark band and white paper, so every ink
// plane gets dots and rows differ.
inline RasterPage PatternPage(uint32_t width, uint32_t height, cups_cspace_t space, uint32_t bits) {
    RasterPage page;
    page.width = width;
    page.height = height;
    page.colorSpace = space;
    page.bits = bits;
    const uint32_t channels = Channels(space);
    const uint32_t top = bits == 16 ? 65535 : 255;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t c = 0; c < channels; ++c) {
                uint32_t v = (x * (c + 1) * top / width + y * top / height * c) % (top + 1);
                if (y > height * 2 / 3) v = top;             // paper
                if (x > width / 3 && x < width / 2) v /= 4;  // dark band
                page.samples.push_back(static_cast<uint16_t>(v));
            }
        }
    }
    return page;
}

// The header of a chunked raster page as the RIP writes it.
inline cups_page_header2_t RasterHeader(const RasterPage& page) {
    cups_page_header2_t header{};
    const uint32_t channels = Channels(page.colorSpace);
    header.cupsWidth = page.width;
    header.cupsHeight = page.height;
    header.cupsColorSpace = page.colorSpace;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsBitsPerColor = page.bits;
    header.cupsBitsPerPixel = page.bits * channels;
    header.cupsBytesPerLine = (page.width * page.bits * channels + 7) / 8;
    header.cupsNumColors = channels;
    header.HWResolution[0] = page.xResolution;
    header.HWResolution[1] = page.yResolution;
    header.PageSize[0] = page.width * 72 / page.xResolution;
    header.PageSize[1] = page.height * 72 / page.yResolution;
    return header;
}

inline void WriteRaster(const std::string& path, const std::vector<RasterPage>& pages) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    for (const RasterPage& page : pages) {
        cups_page_header2_t header = RasterHeader(page);
        const uint32_t channels = Channels(page.colorSpace);
        ASSERT_NE(cupsRasterWriteHeader2(raster, &header), 0u);
        std::vector<uint8_t> row(header.cupsBytesPerLine);
        const uint32_t rows = std::min(page.rowsWritten, page.height);
        for (uint32_t y = 0; y < rows; ++y) {
            const uint16_t* in = page.samples.data() + size_t{y} * page.width * channels;
            for (uint32_t i = 0; i < page.width * channels; ++i) {
                if (page.bits == 8) {
                    row[i] = static_cast<uint8_t>(in[i]);
                } else if (page.bits == 16) {
                    reinterpret_cast<uint16_t*>(row.data())[i] = in[i];
                }
            }
            cupsRasterWritePixels(raster, row.data(), header.cupsBytesPerLine);
        }
    }
    cupsRasterClose(raster);
    close(fd);
}

// The 8-bit picture print reads for a page: a PNM of the raster's values
// (16-bit samples kept as such), black (DeviceK) turned into gray.
inline void WritePnm(const std::string& path, const RasterPage& page) {
    const uint32_t channels = Channels(page.colorSpace);
    const uint32_t top = page.bits == 16 ? 65535 : 255;
    std::string text = std::string(channels == 1 ? "P5 " : "P6 ") + std::to_string(page.width) + " " +
                       std::to_string(page.height) + " " + std::to_string(top) + "\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    for (uint16_t v : page.samples) {
        const uint32_t value = page.colorSpace == CUPS_CSPACE_K ? top - v : v;
        if (page.bits == 16) bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value));
    }
    WriteBytes(path, bytes);
}

inline void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

struct StreamPage {
    PlanePage page;
    std::vector<std::vector<uint8_t>> planes;  // per plane, height x rowBytes
};

// The whole stream, or false with the reader's message.
inline bool ReadStreamFile(const std::string& path, std::vector<StreamPage>* pages, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path;
        return false;
    }
    PlaneStreamReader reader;
    bool ok = OpenPlaneStream(file, path, &reader, error);
    for (bool done = false; ok;) {
        ok = ReadPlanePage(&reader, &done, error);
        if (!ok || done) break;
        StreamPage& p = pages->emplace_back();
        p.page = reader.page;
        const size_t rowBytes = PlaneRowBytes(p.page);
        p.planes.assign(p.page.inks.size(), {});
        std::vector<uint8_t> row(rowBytes * p.page.inks.size());
        for (uint32_t y = 0; ok && y < p.page.height; ++y) {
            ok = ReadPlaneRow(&reader, row.data(), error);
            for (size_t k = 0; k < p.planes.size(); ++k) {
                p.planes[k].insert(p.planes[k].end(), row.begin() + k * rowBytes, row.begin() + (k + 1) * rowBytes);
            }
        }
    }
    std::fclose(file);
    return ok;
}

// A 1-bit plane PNG as packed rows (set bit = dot = black pixel).
inline std::vector<uint8_t> ReadPlanePng(const std::string& path, uint32_t* width, uint32_t* height) {
    Image image;
    std::string error;
    EXPECT_TRUE(ReadImageFile(path, &image, &error)) << error;
    *width = static_cast<uint32_t>(image.width);
    *height = static_cast<uint32_t>(image.height);
    const size_t rowBytes = (*width + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * *height, 0);
    for (uint32_t y = 0; y < *height; ++y) {
        for (uint32_t x = 0; x < *width; ++x) {
            if (image.pixels[size_t{y} * *width + x] == 0)
                packed[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return packed;
}

// Prints the picture with `sontra52 print` in the named mode, one pixel per
// dot, and checks that its planes equal the stream page's, bit for bit.
inline void ExpectPrintMakesTheSamePlanes(const ScratchDir& dir, const std::string& picture, const StreamPage& page,
                                          const std::string& extra = "") {
    const std::string out = dir.File("print-" + std::to_string(page.page.width) + "-" + page.page.modeName);
    const std::string line = std::string(SONTRA52_COMMAND) + " print " + Quote(picture) + " -o " + Quote(out) +
                             " --quiet --mode " + page.page.modeName + " --size " + std::to_string(page.page.width) +
                             "x" + std::to_string(page.page.height) + " " + extra;
    const CommandRun run = RunCommandLine(line, dir.File("print.out"), dir.File("print.err"));
    ASSERT_EQ(run.status, 0) << line << "\n" << run.err;
    const std::string stem = std::filesystem::path(picture).stem().string();
    for (size_t k = 0; k < page.page.inks.size(); ++k) {
        const char* ink = InkName(page.page.inks[k]);
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint8_t> expected = ReadPlanePng(out + "/" + stem + "-" + ink + ".png", &width, &height);
        ASSERT_EQ(width, page.page.width);
        ASSERT_EQ(height, page.page.height);
        // Bits past the page's width are no dots.
        std::vector<uint8_t> planes = page.planes[k];
        const size_t rowBytes = PlaneRowBytes(page.page);
        if (width % 8 != 0) {
            for (size_t y = 0; y < height; ++y)
                planes[y * rowBytes + rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
        }
        EXPECT_TRUE(expected == planes) << page.page.modeName << ": the " << ink << " plane differs";
    }
}

}  // namespace sontra52::tools::testing

namespace sontra52::tools::testing {

// Every page of a CUPS raster file (8 or 16 bits, chunked).
inline std::vector<RasterPage> ReadRaster(const std::string& path) {
    std::vector<RasterPage> pages;
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    if (fd < 0) return pages;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    while (raster != nullptr && cupsRasterReadHeader2(raster, &header) != 0) {
        RasterPage& page = pages.emplace_back();
        page.width = header.cupsWidth;
        page.height = header.cupsHeight;
        page.colorSpace = header.cupsColorSpace;
        page.bits = header.cupsBitsPerColor;
        page.xResolution = header.HWResolution[0];
        page.yResolution = header.HWResolution[1];
        const uint32_t samples = page.width * Channels(page.colorSpace);
        std::vector<uint8_t> row(header.cupsBytesPerLine);
        for (uint32_t y = 0; y < page.height; ++y) {
            EXPECT_EQ(cupsRasterReadPixels(raster, row.data(), header.cupsBytesPerLine), header.cupsBytesPerLine);
            for (uint32_t i = 0; i < samples; ++i) {
                page.samples.push_back(page.bits == 16 ? reinterpret_cast<const uint16_t*>(row.data())[i] : row[i]);
            }
        }
    }
    if (raster != nullptr) cupsRasterClose(raster);
    close(fd);
    return pages;
}

}  // namespace sontra52::tools::testing

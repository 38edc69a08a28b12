// Tiny images of every format and depth the readers take, written with the
// format libraries themselves, and a scratch directory per test.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sontra52::tools::testing {

// A fresh, empty directory that is removed again with the fixture.
class ScratchDir {
public:
    // Needs a running test, since current_test_info is null outside one. The path is made of
    // suite, test name and process id, so parallel processes keep apart. Two objects in one test
    // would get the same path, and the second would empty the first's directory, so create one per
    // test.
    ScratchDir() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::path(::testing::TempDir()) / ("sontra52-" + std::string(test->test_suite_name()) +
                                                               "-" + test->name() + "-" + std::to_string(getpid()));
        // A crashed run with the same process id may have left files behind.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // Runs as well when a failed ASSERT returns early from the test.
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    // Only forms the path. Nothing is created, so a test can also use it to check that a file is
    // absent.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }
    // Every entry in the directory, names only, sorted.
    std::vector<std::string> Entries(const std::string& sub = "") const {
        std::vector<std::string> names;
        const auto dir = sub.empty() ? path_ : path_ / sub;
        // A missing directory counts as empty, so a test can ask about output that was never
        // created.
        if (!std::filesystem::exists(dir)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
        // directory_iterator gives no fixed order, so the names are sorted to be comparable with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// Returns void because ASSERT requires it. A failed open ends only this function, and the calling
// test continues with the failure recorded.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The samples must fill height rows of equal length at the given depth and colour type. The
// defaults describe 2 x 2 RGB pixels of 8 bits, which take 12 bytes.
struct PngDesign {
    int width = 2;
    int height = 2;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> samples;       // packed rows as PNG stores them (16-bit big-endian)
    std::vector<png_color> palette;     // PNG_COLOR_TYPE_PALETTE only
    std::vector<uint8_t> paletteAlpha;  // tRNS for the palette
    std::vector<uint8_t> iccProfile;    // iCCP, when not empty
};

// libpng calls this for each piece of output. The pointer it gets back is the vector that
// EncodePng registers with png_set_write_fn.
inline void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline std::vector<uint8_t> EncodePng(const PngDesign& design) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    png_set_IHDR(png, info, design.width, design.height, design.bitDepth, design.colorType,
                 design.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette, transparency and profile have to be set before png_write_info, which writes their
    // chunks ahead of the image data.
    if (!design.palette.empty()) {
        png_set_PLTE(png, info, design.palette.data(), static_cast<int>(design.palette.size()));
    }
    if (!design.paletteAlpha.empty()) {
        png_set_tRNS(png, info, design.paletteAlpha.data(), static_cast<int>(design.paletteAlpha.size()), nullptr);
    }
    if (!design.iccProfile.empty()) {
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, design.iccProfile.data(),
                     static_cast<png_uint_32>(design.iccProfile.size()));
    }
    png_write_info(png, info);
    // The row length follows from the samples, which also covers packed depths: 12 bytes over 2
    // rows give 6 each.
    const size_t rowBytes = design.samples.size() / design.height;
    std::vector<png_bytep> rows;
    for (int y = 0; y < design.height; ++y) rows.push_back(const_cast<png_bytep>(design.samples.data() + y * rowBytes));
    // Takes pointers to all rows at once because Adam7 goes over the image several times, and
    // libpng runs those passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A baseline JPEG of 8-bit gray (components 1) or RGB (3) samples at quality
// 100, with the given APP2 markers (their payloads) after the header.
inline std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples,
                                       const std::vector<std::vector<uint8_t>>& app2 = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and may replace it as it grows. The final address and size are
    // valid only after jpeg_finish_compress, and the caller has to free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Must follow in_color_space, from which it derives the colour space stored in the file.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline.
    for (const std::vector<uint8_t>& marker : app2) {
        jpeg_write_marker(&info, JPEG_APP0 + 2, marker.data(), static_cast<unsigned>(marker.size()));
    }
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(y) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied before the free below, so the vector owns its own data.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The alpha sample is included in samplesPerPixel, so RGB with alpha needs 4 there as well as the
// flag. Samples must fill height rows of equal length.
struct TiffDesign {
    int width = 2;
    int height = 2;
    int samplesPerPixel = 3;
    int bitsPerSample = 8;
    int photometric = PHOTOMETRIC_RGB;
    int orientation = 0;             // the Orientation tag, when not 0
    bool unassociatedAlpha = false;  // the last sample is alpha
    std::vector<uint8_t> samples;    // contiguous; 16-bit in host order
    std::vector<uint16_t> colormap;  // PHOTOMETRIC_PALETTE: 3 x 2^bits entries
    // Tag 34675, when not empty.
    std::vector<uint8_t> iccProfile;
};

inline void WriteTiff(const std::string& path, const TiffDesign& design) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, design.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, design.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, design.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, design.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, design.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // With 0 the tag is left out altogether, which lets a reader's default be tested.
    if (design.orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, design.orientation);
    // The whole image goes into a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, design.height);
    if (design.unassociatedAlpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!design.colormap.empty()) {
        // The map holds all reds, then all greens, then all blues. With 8 bits that is 768
        // entries, so green starts at 256 and blue at 512.
        const size_t n = design.colormap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, design.colormap.data(), design.colormap.data() + n,
                     design.colormap.data() + 2 * n);
    }
    if (!design.iccProfile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(design.iccProfile.size()),
                     design.iccProfile.data());
    }
    const tmsize_t rowBytes = static_cast<tmsize_t>(design.samples.size() / design.height);
    for (int y = 0; y < design.height; ++y) {
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(design.samples.data() + y * rowBytes), y, 0);
    }
    // Closing writes the directory that holds the tags, so the file can be read only after this.
    TIFFClose(tiff);
}

}  // namespace sontra52::tools::testing

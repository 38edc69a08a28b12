// Decoded images: 8-bit gray or RGB, rows top to bottom, no padding, with
// the ICC profile the file carried and, for 16-bit files, the full samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sontra52::tools {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;         // 1 gray, 3 RGB
    std::vector<uint8_t> pixels;  // width x height x channels bytes
    // The embedded ICC profile (PNG iCCP, JPEG APP2, TIFF tag 34675), as
    // stored; empty when the file has none.
    std::vector<uint8_t> iccProfile;
    // Why the reader dropped an embedded profile it found; empty otherwise.
    std::string iccProblem;
    // For 16-bit files, the same samples at full depth (alpha composited onto
    // white like pixels), so a colour conversion can round once; else empty.
    std::vector<uint16_t> wideSamples;
};

// Readers refuse images beyond this many pixels (and their buffers with it).
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 27;

// Allocates the pixels of a width x height image; false when the size is 0
// or beyond kMaxImagePixels.
bool AllocateImage(int64_t width, int64_t height, int32_t channels, Image* image, std::string* error);

// PNG, JPEG, TIFF or PNM (P1..P6), told apart by their first bytes. Palettes
// are expanded, 16-bit samples reduced to 8 with rounding, alpha composited
// onto white. Gray stays gray; everything else becomes RGB.
bool ReadImageFile(const std::string& path, Image* image, std::string* error);
// The same from an open stream read to its end (standard input); errors
// begin with `label`.
bool ReadImageStream(std::FILE* stream, const std::string& label, Image* image, std::string* error);
bool ReadImageMemory(const uint8_t* data, size_t size, Image* image, std::string* error);

// The readers behind ReadImageMemory, for data already known to be of the format.
bool ReadPng(const uint8_t* data, size_t size, Image* image, std::string* error);
bool ReadJpeg(const uint8_t* data, size_t size, Image* image, std::string* error);
bool ReadTiff(const uint8_t* data, size_t size, Image* image, std::string* error);
bool ReadPnm(const uint8_t* data, size_t size, Image* image, std::string* error);

// Luminance (Rec. 601 weights, white stays 255) of an RGB image; gray is copied.
Image ToGray(const Image& image);
// RGB triples; gray values are repeated.
Image ToRgb(const Image& image);

// Rec. 601 luminance; the weights add up to 256, so equal components keep their value.
inline uint8_t Luminance(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint8_t>((77u * r + 150u * g + 29u * b + 128u) >> 8);
}

// c over white with coverage a (0..255), rounded.
inline uint8_t OverWhite(uint32_t c, uint32_t a) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); }
// A 16-bit sample reduced to 8 bits, rounded.
inline uint8_t Reduce16(uint32_t v) { return static_cast<uint8_t>((v * 255 + 32767) / 65535); }
// c over white with coverage a, both 16-bit, rounded.
inline uint16_t OverWhite16(uint64_t c, uint64_t a) {
    return static_cast<uint16_t>((c * a + 65535 * (65535 - a) + 32767) / 65535);
}

}  // namespace sontra52::tools

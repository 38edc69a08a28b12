// PNG output written row by row, so a page of dots never needs to be held
// whole: 1-bit planes (a set bit is a dot and shows black), 8-bit gray and RGB.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/image.h"

namespace sontra52::tools {

enum class PngPixels { Dots, Gray, Rgb };

struct PngRowWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    int32_t rowsLeft = 0;
    char message[200] = {};
};

// Writes the header to file (which stays the caller's to close).
bool OpenPngRowWriter(std::FILE* file, int32_t width, int32_t height, PngPixels pixels, PngRowWriter* writer,
                      std::string* error);
// Dots: (width + 7) / 8 bytes, most significant bit first; Gray: width bytes; Rgb: 3 x width.
bool WritePngRow(PngRowWriter* writer, const uint8_t* row, std::string* error);
// After the last row: writes the end of the image and releases the writer.
bool FinishPngRowWriter(PngRowWriter* writer, std::string* error);
// Releases the writer without finishing the image.
void DestroyPngRowWriter(PngRowWriter* writer);

// A whole gray or RGB image, through a temporary file renamed at the end.
bool WritePngFile(const std::string& path, const Image& image, std::string* error);

}  // namespace sontra52::tools

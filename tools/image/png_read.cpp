// PNG input through libpng, from memory.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "image/image.h"

namespace sontra52::tools {
namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

struct ErrorSink {
    char message[200];
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->at) png_error(png, "the file ends early");
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Decodes into rows of 1 to 4 channels of 8 bits; C-style so that the
// longjmp of an error passes no destructors.
bool Decode(png_structp png, png_infop info, MemoryReader* reader, std::vector<uint8_t>* raw, png_uint_32* width,
            png_uint_32* height, int* channels, std::string* sizeError) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadBytes);
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    if (static_cast<uint64_t>(*width) * *height > kMaxImagePixels) {
        *sizeError = "the image is too large";
        return false;
    }
    png_set_expand(png);    // palette to RGB, low-depth gray to 8 bits, tRNS to alpha
    png_set_scale_16(png);  // 16 bits to 8, rounded
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    raw->resize(rowBytes * *height);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < *height; ++y) png_read_row(png, raw->data() + y * rowBytes, nullptr);
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool ReadPng(const uint8_t* data, size_t size, Image* image, std::string* error) {
    ErrorSink sink{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = "out of memory reading PNG";
        return false;
    }
    MemoryReader reader{data, size, 0};
    std::vector<uint8_t> raw;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    std::string sizeError;
    const bool decoded = Decode(png, info, &reader, &raw, &width, &height, &channels, &sizeError);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) {
        *error = sizeError.empty() ? std::string("damaged PNG: ") + sink.message : sizeError;
        return false;
    }
    // Gray and gray+alpha stay gray; RGB and RGBA become RGB.
    const int32_t outChannels = channels <= 2 ? 1 : 3;
    if (!AllocateImage(width, height, outChannels, image, error)) return false;
    const size_t count = static_cast<size_t>(width) * height;
    const bool alpha = channels == 2 || channels == 4;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* in = raw.data() + i * channels;
        uint8_t* out = image->pixels.data() + i * outChannels;
        const uint32_t a = alpha ? in[channels - 1] : 255u;
        for (int32_t c = 0; c < outChannels; ++c) out[c] = alpha ? OverWhite(in[c], a) : in[c];
    }
    return true;
}

}  // namespace sontra52::tools

// PNG input through libpng, from memory.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "image/image.h"

namespace sontra52::tools {
namespace {

// The bytes still to be handed to libpng. at never exceeds size, which keeps the subtraction in
// ReadBytes from wrapping.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Lives in ReadPng's frame, outside the longjmp, so the text is still there after Decode has been
// abandoned.
struct ErrorSink {
    char message[200];
    char profileWarning[200];  // libpng's reason for dropping an iCCP chunk
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return: it ends in OnError and its longjmp, so the copy below is not
    // reached on a short file.
    if (length > reader->size - reader->at) png_error(png, "the file ends early");
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    // libpng requires that an error handler never return; this jumps to the setjmp in Decode.
    png_longjmp(png, 1);
}

// libpng drops a damaged iCCP chunk with a warning; keep the reason so the
// print can say why it fell back to sRGB.
void OnWarning(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    // Keeps the first iCCP warning; later ones do not overwrite it.
    if (sink->profileWarning[0] == '\0' && std::strncmp(message, "iCCP", 4) == 0) {
        std::snprintf(sink->profileWarning, sizeof sink->profileWarning, "%s", message);
    }
}

// The data belongs to libpng's info struct, so it is copied before ReadPng destroys that struct.
void CopyProfile(png_structp png, png_infop info, std::vector<uint8_t>* profile) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &data, &length) != 0 && data != nullptr) {
        profile->assign(data, data + length);
    }
}

// Decodes into rows of 1 to 4 channels of 8 bits, or of 16 bits (big-endian)
// when the file has them; C-style so that the longjmp of an error passes no
// destructors.
bool Decode(png_structp png, png_infop info, MemoryReader* reader, std::vector<uint8_t>* raw, png_uint_32* width,
            png_uint_32* height, int* channels, int* depth, std::vector<uint8_t>* profile, std::string* sizeError) {
    // Zero on the first pass; an error in any libpng call below lands here again with a nonzero
    // value. The vectors being filled belong to ReadPng and are destroyed there normally.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadBytes);
    // A side above 1048576 makes libpng raise an error while reading the header.
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // Checked before raw is sized, so a huge header costs no memory. 16384 x 8192 is exactly the
    // limit and passes.
    if (static_cast<uint64_t>(*width) * *height > kMaxImagePixels) {
        *sizeError = "the image is too large";
        return false;
    }
    CopyProfile(png, info, profile);
    png_set_expand(png);  // palette to RGB, low-depth gray to 8 bits, tRNS to alpha
    const int passes = png_set_interlace_handling(png);
    // Applies the transformations to info. The channels, depth and row size read below depend on
    // it: a palette image with transparency now reports 4 channels instead of 1.
    png_read_update_info(png, info);
    *channels = png_get_channels(png, info);
    *depth = png_get_bit_depth(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    raw->resize(rowBytes * *height);
    for (int pass = 0; pass < passes; ++pass) {
        // An interlaced file takes several passes over the same rows, each filling in more pixels,
        // so the whole image stays in raw until the last one.
        for (png_uint_32 y = 0; y < *height; ++y) png_read_row(png, raw->data() + y * rowBytes, nullptr);
    }
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool ReadPng(const uint8_t* data, size_t size, Image* image, std::string* error) {
    ErrorSink sink{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // Null when either struct could not be created; the destroy call accepts a null png.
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
    int depth = 8;
    std::vector<uint8_t> profile;
    std::string sizeError;
    const bool decoded = Decode(png, info, &reader, &raw, &width, &height, &channels, &depth, &profile, &sizeError);
    // Needed on success and failure alike; the rows, profile and messages used below are ReadPng's
    // own.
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
    if (depth == 16) {
        image->wideSamples.resize(image->pixels.size());
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* in = raw.data() + 2 * i * channels;
            // Joins two big-endian bytes: 0x12, 0x34 becomes 0x1234. Alpha, when present, is the
            // last channel.
            auto sample = [&](int c) { return static_cast<uint32_t>(in[2 * c] << 8 | in[2 * c + 1]); };
            const uint32_t a = alpha ? sample(channels - 1) : 65535u;
            for (int32_t c = 0; c < outChannels; ++c) {
                const uint16_t v = alpha ? OverWhite16(sample(c), a) : static_cast<uint16_t>(sample(c));
                image->wideSamples[i * outChannels + c] = v;
                // Reduced from the composited value, so both depths show the same colour: 32768
                // becomes 128.
                image->pixels[i * outChannels + c] = Reduce16(v);
            }
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* in = raw.data() + i * channels;
            uint8_t* out = image->pixels.data() + i * outChannels;
            const uint32_t a = alpha ? in[channels - 1] : 255u;
            // Black at alpha 128 becomes (255 * 127 + 127) / 255 = 127.
            for (int32_t c = 0; c < outChannels; ++c) out[c] = alpha ? OverWhite(in[c], a) : in[c];
        }
    }
    image->iccProfile = std::move(profile);
    // Empty unless OnWarning stored a reason, since sink starts zeroed.
    image->iccProblem = sink.profileWarning;
    return true;
}

}  // namespace sontra52::tools

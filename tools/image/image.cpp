/*
 * Turns encoded image bytes from a file, a stream or memory into an Image and converts images
 * between gray and RGB. The file and stream readers first load the whole input, then hand it to
 * ReadImageMemory, which picks a decoder from the leading bytes. Decoders come back to
 * AllocateImage for the size check and the pixel buffer. Failures return false and leave a message
 * in *error.
 */
#include "image/image.h"

#include <cstring>

#include "pack/file_io.h"

namespace sontra52::tools {

// The sides arrive as 64-bit values, so a decoder's unsigned 32-bit size cannot turn negative on
// the way in.
bool AllocateImage(int64_t width, int64_t height, int32_t channels, Image* image, std::string* error) {
    if (width <= 0 || height <= 0) {
        *error = "the image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    // Two 32-bit sides cannot overflow this product. Passing the limit also keeps both sides
    // within int32_t for the casts below.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxImagePixels) {
        *error = "the image is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
        return false;
    }
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->channels = channels;
    // Only size, channels and pixels are set; a profile the JPEG decoder has already stored in the
    // image survives.
    image->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels), 0);
    return true;
}

bool ReadImageMemory(const uint8_t* data, size_t size, Image* image, std::string* error) {
    // The size test comes first, so a short or empty buffer is never compared past its end.
    auto starts = [&](const char* magic, size_t n) { return size >= n && std::memcmp(data, magic, n) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return ReadPng(data, size, image, error);
    if (starts("\xff\xd8\xff", 3)) return ReadJpeg(data, size, image, error);
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return ReadTiff(data, size, image, error);
    if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6') return ReadPnm(data, size, image, error);
    *error = "not a PNG, JPEG, TIFF or PNM image";
    return false;
}

bool ReadImageFile(const std::string& path, Image* image, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes, error)) return false;
    std::string why;
    if (!ReadImageMemory(bytes.data(), bytes.size(), image, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

bool ReadImageStream(std::FILE* stream, const std::string& label, Image* image, std::string* error) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on failure; only ferror tells them apart.
    if (std::ferror(stream) != 0) {
        *error = label + ": cannot read";
        return false;
    }
    if (!ReadImageMemory(bytes.data(), bytes.size(), image, error)) {
        *error = label + ": " + *error;
        return false;
    }
    return true;
}

// A gray image comes back whole, profile and 16-bit samples included, while a converted one
// carries size and pixels alone. Pure red (255, 0, 0) gives (77 * 255 + 128) >> 8 = 77.
Image ToGray(const Image& image) {
    if (image.channels == 1) return image;
    Image gray;
    gray.width = image.width;
    gray.height = image.height;
    gray.channels = 1;
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    gray.pixels.resize(count);
    const uint8_t* rgb = image.pixels.data();
    for (size_t i = 0; i < count; ++i, rgb += 3) {
        gray.pixels[i] = Luminance(rgb[0], rgb[1], rgb[2]);
    }
    return gray;
}

Image ToRgb(const Image& image) {
    if (image.channels == 3) return image;
    Image rgb;
    rgb.width = image.width;
    rgb.height = image.height;
    rgb.channels = 3;
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    rgb.pixels.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
        rgb.pixels[3 * i] = rgb.pixels[3 * i + 1] = rgb.pixels[3 * i + 2] = image.pixels[i];
    }
    return rgb;
}

}  // namespace sontra52::tools

// One image reader of the print command, reached through the same dispatch
// by first bytes that print uses: any bytes give an image within the pixel
// cap, or a message. FUZZ_FORMAT picks the reader (0 PNG, 1 JPEG, 2 TIFF,
// 3 PNM).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"

namespace {

// The first bytes that send an input to the fuzzed reader.
constexpr const char* kMagic[] = {"\x89PNG\r\n\x1a\n", "\xff\xd8\xff", "II*\0", "P5"};
constexpr size_t kMagicSize[] = {8, 3, 4, 2};

bool IsFuzzedFormat(const uint8_t* data, size_t size) {
    auto starts = [&](const char* magic, size_t n) { return size >= n && std::memcmp(data, magic, n) == 0; };
    switch (FUZZ_FORMAT) {
        case 0:
            return starts(kMagic[0], kMagicSize[0]);
        case 1:
            return starts(kMagic[1], kMagicSize[1]);
        case 2:
            return starts("II*\0", 4) || starts("MM\0*", 4);
        default:
            return size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An input that lost its first bytes gets them back, so every run reaches
    // the reader instead of the refusal of unknown formats.
    std::vector<uint8_t> framed;
    if (!IsFuzzedFormat(data, size)) {
        framed.assign(kMagic[FUZZ_FORMAT], kMagic[FUZZ_FORMAT] + kMagicSize[FUZZ_FORMAT]);
        framed.insert(framed.end(), data, data + size);
        data = framed.data();
        size = framed.size();
    }
    sontra52::tools::Image image;
    std::string error;
    if (!sontra52::tools::ReadImageMemory(data, size, &image, &error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    const uint64_t pixels = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    if (image.width <= 0 || image.height <= 0 || pixels > sontra52::tools::kMaxImagePixels ||
        (image.channels != 1 && image.channels != 3) || image.pixels.size() != pixels * image.channels) {
        __builtin_trap();
    }
    // What print does next with every image.
    const sontra52::tools::Image gray = sontra52::tools::ToGray(image);
    const sontra52::tools::Image rgb = sontra52::tools::ToRgb(image);
    if (gray.pixels.size() != pixels || rgb.pixels.size() != 3 * pixels) __builtin_trap();
    return 0;
}

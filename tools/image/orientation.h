// Orientation of stored pixels: the eight values of the EXIF and TIFF
// Orientation tag, 1 meaning rows top to bottom and columns left to right.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"

namespace sontra52::tools {

// Turns *image from the way its pixels were stored with `orientation` into
// the way it is meant to be seen: 2 mirrored, 3 turned half way, 4 flipped,
// 5 transposed, 6 turned a quarter clockwise, 7 transversed, 8 a quarter
// counter-clockwise. Values 5 to 8 swap width and height; 1 and unknown
// values leave the image as it is. Only the pixels (with their 16-bit
// samples) and the size change.
void Orient(Image* image, int32_t orientation);

// The Orientation tag (0x0112) of IFD0 in a JPEG APP1 segment's payload
// ("Exif\0\0" and a TIFF header), or 1 when the segment has none or cannot
// be read. Nothing beyond size bytes is read.
int32_t ExifOrientation(const uint8_t* payload, size_t size);

}  // namespace sontra52::tools

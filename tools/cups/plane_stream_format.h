// The ink-plane stream that rastertosontra52 writes and `sontra52 decode`
// reads (docs/cups.md describes it byte by byte). All integers are little
// endian, like the pack format.
//
//   stream  = file header, page*, end record
//   page    = page header, height x planes row records, page checksum
//   row     = u16 length, PackBits data (one plane's packed row)
#pragma once

#include <cstdint>

namespace sontra52::tools::plane_stream {

// File header: magic, u16 version, u16 header size, u32 flags (0).
inline constexpr uint8_t kMagic[8] = {0x89, 'S', '5', '2', 'P', 'L', 'N', '\n'};
inline constexpr uint16_t kVersion = 1;
inline constexpr uint32_t kFileHeaderBytes = 16;

// Page header: tag "PAGE", u32 header size (through the mode name), u32
// width and height in dots, u32 x and y resolution in dpi, u32 paper width
// and height in dots, u32 left and top: where the planes' first dot lies on
// the paper, s16 densityLow and densityHigh of the colour table (for the
// proof), u8 planes, u8 mode name length, u16 reserved (0), then one ink
// code per plane and the mode name.
inline constexpr uint8_t kPageTag[4] = {'P', 'A', 'G', 'E'};
inline constexpr uint32_t kPageFixedBytes = 48;
// After the last row of a page: u32 CRC-32 of the page header and its rows.
inline constexpr uint32_t kPageChecksumBytes = 4;
// End record: tag "DONE", u32 page count.
inline constexpr uint8_t kEndTag[4] = {'D', 'O', 'N', 'E'};
inline constexpr uint32_t kEndBytes = 8;

// Ink codes, in the order the planes follow in each row.
enum class Ink : uint8_t { Cyan = 1, Magenta = 2, Yellow = 3, Black = 4, LightCyan = 5, LightMagenta = 6 };
inline constexpr uint8_t kMaxInkCode = 6;

// Limits a reader holds every page to.
inline constexpr uint32_t kMaxDots = 1u << 16;  // width and height
inline constexpr uint32_t kMaxResolution = 100000;
inline constexpr uint32_t kMaxModeName = 255;
inline constexpr uint32_t kMaxPlanes = 6;

}  // namespace sontra52::tools::plane_stream

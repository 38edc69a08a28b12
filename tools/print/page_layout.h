// Where an image goes on the printed page: its own size, an exact pixel
// size, or fitted into a paper size inside margins.
#pragma once

#include <cstdint>
#include <string>

#include "image/scale.h"

namespace sontra52::tools {

enum class PageSize { Image, Pixels, A4, Letter };

struct PageRequest {
    PageSize size = PageSize::Image;
    int32_t width = 0;  // PageSize::Pixels only
    int32_t height = 0;
};

// Largest page the toolkit lays out, in dots either way.
inline constexpr int32_t kMaxPageDots = 1 << 16;
// Unprintable border of the paper sizes, in inches.
inline constexpr double kPageMarginInches = 0.25;

// Image: one image pixel per row, widened by x / y dpi so the picture keeps
// its shape. Pixels: stretched to width x height. A4, Letter: the paper at
// the resolution, the image as large as fits inside the margins, centred.
bool LayoutPage(const PageRequest& request, int32_t imageWidth, int32_t imageHeight, int32_t xDpi, int32_t yDpi,
                PagePlacement* placement, std::string* error);

// "a4", "letter"; false for anything else.
bool ParsePaperName(const std::string& name, PageSize* size);

}  // namespace sontra52::tools

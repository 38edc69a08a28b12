// Where an image goes on the printed page: its own size, an exact pixel
// size, or laid out on a paper size inside margins (fitted, filling the
// sheet with the overflow cropped, at a percentage of the fitted size, or at
// a given pixel density), turned a quarter when its orientation differs
// from the paper's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/image.h"
#include "image/scale.h"

namespace sontra52::tools {

enum class PageSize { Image, Pixels, Paper };
enum class PageFit { Fit, Fill, Scale, Ppi };

// Unprintable border of a paper size on each side, in millimetres.
struct PageMargins {
    double top = 6.35;  // a quarter inch
    double right = 6.35;
    double bottom = 6.35;
    double left = 6.35;
};

struct PageRequest {
    PageSize size = PageSize::Image;
    int32_t width = 0;  // PageSize::Pixels: the page in dots
    int32_t height = 0;
    double paperWidthMm = 0;  // PageSize::Paper
    double paperHeightMm = 0;
    PageMargins margins;
    PageFit fit = PageFit::Fit;
    double scalePercent = 100;  // PageFit::Scale: of the fitted size
    double ppi = 0;             // PageFit::Ppi: image pixels per inch
    bool autoRotate = true;
};

// A rectangle of image pixels.
struct ImageArea {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct PageLayout {
    PagePlacement placement;
    bool rotate = false;  // turn the image a quarter counter-clockwise first
    ImageArea crop;       // the part of the (turned) image that is printed
};

// Largest page the toolkit lays out, in dots either way.
inline constexpr int32_t kMaxPageDots = 1 << 16;

// Image: one image pixel per row, widened by x / y dpi so the picture keeps
// its shape. Pixels: stretched to width x height. Paper: the sheet at the
// resolution, the image placed in the printable area and centred there.
bool LayoutPage(const PageRequest& request, int32_t imageWidth, int32_t imageHeight, int32_t xDpi, int32_t yDpi,
                PageLayout* layout, std::string* error);

// Turns and crops *image as the layout says; only the pixels (with their
// 16-bit samples) and the size change.
void ArrangeImage(const PageLayout& layout, Image* image);

// A plain decimal number such as "8.5" or ".25": digits first, nothing after.
bool ParseDecimal(std::string_view text, double* value);

// A size written out: "WxH" followed by mm, cm or in ("100x150mm",
// "8.5x11in"), alone or as the last part of a PWG self-describing name
// ("custom_card_90x50mm"). Both sides above 0 and at most 5 m.
bool ParseMediaDimensions(std::string_view text, double* widthMm, double* heightMm);

// A paper size by name (see media_sizes.h) or written out as above; sets
// size, paperWidthMm and paperHeightMm.
bool ParsePaper(const std::string& text, PageRequest* request);

// "5mm", "0.25in", "12pt" or a bare number of millimetres for all four
// sides, or four such lengths "TOP,RIGHT,BOTTOM,LEFT".
bool ParseMargins(const std::string& text, PageMargins* margins);

}  // namespace sontra52::tools

#include "print/page_layout.h"

#include <algorithm>
#include <cmath>

namespace sontra52::tools {
namespace {

struct Paper {
    double widthInches;
    double heightInches;
};

Paper PaperOf(PageSize size) { return size == PageSize::A4 ? Paper{210 / 25.4, 297 / 25.4} : Paper{8.5, 11.0}; }

int32_t Dots(double inches, int32_t dpi) { return static_cast<int32_t>(std::lround(inches * dpi)); }

}  // namespace

bool ParsePaperName(const std::string& name, PageSize* size) {
    if (name == "a4") {
        *size = PageSize::A4;
    } else if (name == "letter") {
        *size = PageSize::Letter;
    } else {
        return false;
    }
    return true;
}

bool LayoutPage(const PageRequest& request, int32_t imageWidth, int32_t imageHeight, int32_t xDpi, int32_t yDpi,
                PagePlacement* placement, std::string* error) {
    PagePlacement page;
    if (xDpi <= 0 || yDpi <= 0) {
        *error = "the print mode has no resolution";
        return false;
    }
    switch (request.size) {
        case PageSize::Image:
            page.pageWidth =
                static_cast<int32_t>(std::max<int64_t>(1, (static_cast<int64_t>(imageWidth) * xDpi + yDpi / 2) / yDpi));
            page.pageHeight = imageHeight;
            page.width = page.pageWidth;
            page.height = page.pageHeight;
            break;
        case PageSize::Pixels:
            page.pageWidth = page.width = request.width;
            page.pageHeight = page.height = request.height;
            break;
        case PageSize::A4:
        case PageSize::Letter: {
            const Paper paper = PaperOf(request.size);
            page.pageWidth = Dots(paper.widthInches, xDpi);
            page.pageHeight = Dots(paper.heightInches, yDpi);
            const double areaWidth = paper.widthInches - 2 * kPageMarginInches;
            const double areaHeight = paper.heightInches - 2 * kPageMarginInches;
            // Image pixels are square: inches per pixel is the same either way.
            const double inchesPerPixel = std::min(areaWidth / imageWidth, areaHeight / imageHeight);
            page.width = std::max(1, Dots(imageWidth * inchesPerPixel, xDpi));
            page.height = std::max(1, Dots(imageHeight * inchesPerPixel, yDpi));
            page.left = (page.pageWidth - page.width) / 2;
            page.top = (page.pageHeight - page.height) / 2;
            break;
        }
    }
    if (page.pageWidth > kMaxPageDots || page.pageHeight > kMaxPageDots) {
        *error = "the page would be " + std::to_string(page.pageWidth) + " x " + std::to_string(page.pageHeight) +
                 " dots, more than " + std::to_string(kMaxPageDots) + " either way";
        return false;
    }
    *placement = page;
    return true;
}

}  // namespace sontra52::tools

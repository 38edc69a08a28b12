/*
 * Turns a page request and an image size into positions in dots, applies them to the pixels, and
 * parses the texts that fill such a request. LayoutPage chooses by the request's kind of size,
 * hands paper sizes to LayoutOnPaper, and writes the caller's layout only on success. ArrangeImage
 * then needs that layout together with the image it was computed for, because it turns first and
 * crops in the turned coordinates. The parsers only say whether a text was valid, so the wording
 * of an error is up to their caller.
 */
#include "print/page_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "image/orientation.h"
#include "print/media_sizes.h"

namespace sontra52::tools {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72;
constexpr double kMaxMediaMm = 5000;

// Turning a quarter counter-clockwise is how stored orientation 8 is shown.
constexpr int32_t kQuarterCounterClockwise = 8;
// Compared after the unit is applied: 100cm is 1000 mm and still passes, 101cm does not.
constexpr double kMaxMarginMm = 1000;

// Rounds to the nearest dot: a margin of 6.35 mm is 0.25 inch, so 180 dots at 720 dpi.
int32_t Dots(double inches, int32_t dpi) { return static_cast<int32_t>(std::lround(inches * dpi)); }

// Works in inches up to the last step, because the two resolutions may differ while the image's
// scale is the same both ways: a 2 inch square is 2880 x 1440 dots at 1440 x 720 dpi. The image
// must be at least one pixel each way, since its sides are divisors here.
bool LayoutOnPaper(const PageRequest& request, int32_t imageWidth, int32_t imageHeight, int32_t xDpi, int32_t yDpi,
                   PageLayout* layout, std::string* error) {
    const PageMargins& m = request.margins;
    const double paperWidth = request.paperWidthMm / kMmPerInch;
    const double paperHeight = request.paperHeightMm / kMmPerInch;
    const double areaWidth = (request.paperWidthMm - m.left - m.right) / kMmPerInch;
    const double areaHeight = (request.paperHeightMm - m.top - m.bottom) / kMmPerInch;
    // Written as a negated test so that a NaN fails too. Past this point both sides are above 0,
    // which keeps every scale derived from them above 0.
    if (!(areaWidth > 0 && areaHeight > 0)) {
        *error = "the margins leave nothing of the paper to print on";
        return false;
    }
    // A square image or a square area gains nothing from a turn and is left alone. A 3000 x 2000
    // image on an area of 4 x 6 inches is wide against tall, so it is turned and counts as 2000 x
    // 3000 below.
    layout->rotate = request.autoRotate && imageWidth != imageHeight && areaWidth != areaHeight &&
                     (imageWidth > imageHeight) != (areaWidth > areaHeight);
    // From here on the sides are those of the turned image, and so are the crop's coordinates.
    const int32_t width = layout->rotate ? imageHeight : imageWidth;
    const int32_t height = layout->rotate ? imageWidth : imageHeight;
    // Inches per image pixel; image pixels are square.
    const double fit = std::min(areaWidth / width, areaHeight / height);
    double scale = fit;
    switch (request.fit) {
        case PageFit::Fit:
            break;
        // The larger ratio covers the area both ways. For a 2000 x 2000 image on 4 x 6 inches,
        // fitting gives 0.002 inch per pixel and filling 0.003, a picture 6 inches square of which
        // 4 inches of width are shown.
        case PageFit::Fill:
            scale = std::max(areaWidth / width, areaHeight / height);
            break;
        // Above 100 percent the image may outgrow the area and is cropped like a filled one;
        // below, it leaves a border.
        case PageFit::Scale:
            scale = fit * request.scalePercent / 100;
            break;
        // The density must be above 0; ParseOptions accepts nothing below 1.
        case PageFit::Ppi:
            scale = 1 / request.ppi;
            break;
    }
    // What lies outside the printable area is cropped away, evenly on both sides.
    const double shownWidth = std::min(width * scale, areaWidth);
    const double shownHeight = std::min(height * scale, areaHeight);
    ImageArea& crop = layout->crop;
    // Back from inches to pixels: 4 inches at 0.003 inch per pixel keep 1333 of 2000 columns,
    // starting at column 333. The clamp keeps at least one pixel when each is larger than the
    // area, and stops rounding from passing the image's edge.
    crop.width = std::clamp(static_cast<int32_t>(std::lround(shownWidth / scale)), 1, width);
    crop.height = std::clamp(static_cast<int32_t>(std::lround(shownHeight / scale)), 1, height);
    crop.x = (width - crop.width) / 2;
    crop.y = (height - crop.height) / 2;

    PagePlacement& page = layout->placement;
    // The page is the whole sheet, margins included; only the image is confined to the area inside
    // them.
    page.pageWidth = Dots(paperWidth, xDpi);
    page.pageHeight = Dots(paperHeight, yDpi);
    // A small image at a high density can round to 0 dots, so one dot is the least.
    page.width = std::max(1, Dots(shownWidth, xDpi));
    page.height = std::max(1, Dots(shownHeight, yDpi));
    const int32_t areaLeft = Dots(m.left / kMmPerInch, xDpi);
    const int32_t areaTop = Dots(m.top / kMmPerInch, yDpi);
    // Centres the image in the area, then holds it on the page, as the separately rounded margin,
    // area and image can add up to a dot too many. The inner max keeps the clamp's upper bound
    // from falling below 0, which std::clamp does not allow.
    page.left =
        std::clamp(areaLeft + (Dots(areaWidth, xDpi) - page.width) / 2, 0, std::max(0, page.pageWidth - page.width));
    page.top =
        std::clamp(areaTop + (Dots(areaHeight, yDpi) - page.height) / 2, 0, std::max(0, page.pageHeight - page.height));
    return true;
}

// The suffix must be in lower case, since only the text is lowered. A text that is nothing but the
// suffix does not match, so "mm" alone is no length.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() <= suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i]) return false;
    }
    return true;
}

// A length in millimetres: mm (the default), cm, in or pt.
bool ParseLengthMm(std::string text, double* mm) {
    // A bare number keeps the factor 1, millimetres. "12pt" becomes 12 x 25.4 / 72, about 4.23 mm.
    double unit = 1;
    for (const auto& [suffix, factor] : {std::pair<const char*, double>{"mm", 1.0},
                                         {"cm", 10.0},
                                         {"in", kMmPerInch},
                                         {"pt", kMmPerInch / kPointsPerInch}}) {
        if (EndsWithNoCase(text, suffix)) {
            unit = factor;
            text.resize(text.size() - std::strlen(suffix));
            break;
        }
    }
    double value = 0;
    // A sign is already refused by ParseDecimal, so only the upper limit is left to check. *mm
    // stays untouched on failure.
    if (!ParseDecimal(text, &value) || value * unit > kMaxMarginMm) return false;
    *mm = value * unit;
    return true;
}

}  // namespace

bool LayoutPage(const PageRequest& request, int32_t imageWidth, int32_t imageHeight, int32_t xDpi, int32_t yDpi,
                PageLayout* layout, std::string* error) {
    PageLayout result;
    if (xDpi <= 0 || yDpi <= 0) {
        *error = "the print mode has no resolution";
        return false;
    }
    // The whole image, unturned, unless LayoutOnPaper replaces it.
    result.crop = {0, 0, imageWidth, imageHeight};
    PagePlacement& page = result.placement;
    switch (request.size) {
        case PageSize::Image:
            // Rounded to the nearest dot, in 64 bits so the product cannot overflow: 1000 pixels
            // at 1440 x 720 dpi make 2000 dots.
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
        case PageSize::Paper:
            if (!LayoutOnPaper(request, imageWidth, imageHeight, xDpi, yDpi, &result, error)) return false;
            break;
    }
    // Applies to every kind of page, once its size is known: a side of 5000 mm is allowed as
    // paper, but at 720 dpi it makes 141732 dots and is refused here against 65536.
    if (page.pageWidth > kMaxPageDots || page.pageHeight > kMaxPageDots) {
        *error = "the page would be " + std::to_string(page.pageWidth) + " x " + std::to_string(page.pageHeight) +
                 " dots, more than " + std::to_string(kMaxPageDots) + " either way";
        return false;
    }
    *layout = result;
    return true;
}

namespace {

// The crop's rows of a width-wide image of `channels` samples per pixel.
template <typename Sample>
void Crop(const ImageArea& crop, int32_t width, size_t channels, std::vector<Sample>* samples) {
    const size_t rowSamples = static_cast<size_t>(crop.width) * channels;
    std::vector<Sample> kept(rowSamples * crop.height);
    for (int32_t y = 0; y < crop.height; ++y) {
        // Widened to size_t before multiplying, so large images do not overflow 32 bits. In an RGB
        // image 10 pixels wide, a crop at column 2, row 1 starts at sample (1 x 10 + 2) x 3 = 36.
        const size_t from = (static_cast<size_t>(crop.y + y) * width + crop.x) * channels;
        std::copy_n(samples->begin() + static_cast<std::ptrdiff_t>(from), rowSamples,
                    kept.begin() + static_cast<std::ptrdiff_t>(rowSamples * y));
    }
    // The old samples leave with the local vector and are freed on return.
    samples->swap(kept);
}

}  // namespace

void ArrangeImage(const PageLayout& layout, Image* image) {
    if (layout.rotate) Orient(image, kQuarterCounterClockwise);
    const ImageArea& crop = layout.crop;
    // Nothing to cut away, so the copy is saved.
    if (crop.x == 0 && crop.y == 0 && crop.width == image->width && crop.height == image->height) return;
    const size_t channels = static_cast<size_t>(image->channels);
    Crop(crop, image->width, channels, &image->pixels);
    // The 16-bit samples get the same crop, so that they keep matching the pixels one for one.
    if (!image->wideSamples.empty()) Crop(crop, image->width, channels, &image->wideSamples);
    // Changed last, because both crops need the old width as their row length.
    image->width = crop.width;
    image->height = crop.height;
}

bool ParseDecimal(std::string_view text, double* value) {
    // strtod would also take leading blanks, a sign, "inf" or "nan"; the test of the first
    // character shuts these out.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    *value = std::strtod(copy.c_str(), &end);
    // Refuses trailing text, a lone ".", and numbers that overflow, such as 1e999. *value may have
    // been written even when the result is false.
    return end == copy.c_str() + copy.size() && std::isfinite(*value);
}

bool ParseMediaDimensions(std::string_view text, double* widthMm, double* heightMm) {
    // Keeps what follows the last underscore: "iso_a4_210x297mm" leaves "210x297mm".
    const size_t underscore = text.rfind('_');
    if (underscore != std::string_view::npos) text.remove_prefix(underscore + 1);
    // Stays 0 when no suffix matches; unlike a margin, a paper size without a unit is refused.
    double unit = 0;
    for (const auto& [suffix, mm] :
         {std::pair<std::string_view, double>{"mm", 1.0}, {"cm", 10.0}, {"in", kMmPerInch}}) {
        if (EndsWithNoCase(text, suffix)) {
            unit = mm;
            text.remove_suffix(suffix.size());
            break;
        }
    }
    const size_t x = text.find_first_of("xX");
    double width = 0;
    double height = 0;
    if (unit == 0 || x == std::string_view::npos || !ParseDecimal(text.substr(0, x), &width) ||
        !ParseDecimal(text.substr(x + 1), &height)) {
        return false;
    }
    width *= unit;
    height *= unit;
    if (!(width > 0 && height > 0 && width <= kMaxMediaMm && height <= kMaxMediaMm)) return false;
    *widthMm = width;
    *heightMm = height;
    return true;
}

bool ParsePaper(const std::string& text, PageRequest* request) {
    double width = 0;
    double height = 0;
    // Names are tried before written-out sizes. Table sizes are in points: 612 points are 8.5
    // inches, or 215.9 mm.
    if (const MediaSize* size = FindMediaSize(text)) {
        width = size->widthPoints / kPointsPerInch * kMmPerInch;
        height = size->heightPoints / kPointsPerInch * kMmPerInch;
    } else if (!ParseMediaDimensions(text, &width, &height)) {
        return false;
    }
    // The request changes only once the whole text has been understood.
    request->size = PageSize::Paper;
    request->paperWidthMm = width;
    request->paperHeightMm = height;
    return true;
}

bool ParseMargins(const std::string& text, PageMargins* margins) {
    std::vector<double> sides;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        double mm = 0;
        // An empty part, as in "5mm,,3,3" or after a trailing comma, fails here because it holds
        // no number.
        if (!ParseLengthMm(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from), &mm)) {
            return false;
        }
        sides.push_back(mm);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (sides.size() == 1) sides.assign(4, sides[0]);
    // Two or three lengths are refused. The order of the four must match the order of the fields
    // in PageMargins.
    if (sides.size() != 4) return false;
    *margins = {sides[0], sides[1], sides[2], sides[3]};
    return true;
}

}  // namespace sontra52::tools

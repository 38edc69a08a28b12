// TIFF input through libtiff's RGBA interface, from memory: it handles every
// photometric interpretation, bit depth, palette and tiling libtiff knows.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "image/orientation.h"

namespace sontra52::tools {
namespace {

struct MemoryFile {
    const uint8_t* data;
    size_t size;
    toff_t at;
    char message[256];
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t length) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (length < 0 || file->at >= file->size) return 0;
    const size_t available = file->size - static_cast<size_t>(file->at);
    const size_t n = static_cast<size_t>(length) < available ? static_cast<size_t>(length) : available;
    std::memcpy(out, file->data + file->at, n);
    file->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = file->at;
    if (whence == SEEK_END) base = file->size;
    file->at = base + offset;
    return file->at;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* file = static_cast<MemoryFile*>(user);
    if (file->message[0] == '\0') std::vsnprintf(file->message, sizeof file->message, format, args);
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool IsGray(TIFF* tiff) {
    uint16_t photometric = 0;
    uint16_t samples = 1;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return samples - extraCount == 1;
    return (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
           samples - extraCount == 1;
}

// Tag 34675 holds the ICC profile as stored.
void CopyProfile(TIFF* tiff, std::vector<uint8_t>* profile) {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) && data != nullptr) {
        profile->assign(data, data + length);
    }
}

// Plain 16-bit RGB or gray (stripped, contiguous, no alpha): the samples at
// full depth and in stored order, like the pixels, for the colour
// conversion; Orient() turns both. Anything else has only what the RGBA
// interface gives.
void ReadWideSamples(TIFF* tiff, Image* image) {
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    const bool known = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    const bool rgb = photometric == PHOTOMETRIC_RGB && samples == 3;
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK && samples == 1;
    if (!known || bits != 16 || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tiff) || !(rgb || gray) ||
        samples != image->channels) {
        return;
    }
    // Strip by strip: the RGBA interface has read past the start already.
    std::vector<uint16_t> wide(static_cast<size_t>(image->width) * image->height * samples);
    const size_t bytes = wide.size() * 2;
    size_t at = 0;
    for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff) && at < bytes; ++strip) {
        const tmsize_t got = TIFFReadEncodedStrip(tiff, strip, reinterpret_cast<uint8_t*>(wide.data()) + at,
                                                  static_cast<tmsize_t>(bytes - at));
        if (got < 0) return;
        at += static_cast<size_t>(got);
    }
    if (at != bytes) return;
    image->wideSamples = std::move(wide);
}

}  // namespace

bool ReadTiff(const uint8_t* data, size_t size, Image* image, std::string* error) {
    MemoryFile file{data, size, 0, {}};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImagePixels * 4));
    TIFF* tiff = TIFFClientOpenExt("image", "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                   UnmapProc, options);
    TIFFOpenOptionsFree(options);
    auto fail = [&](const std::string& why) {
        if (tiff != nullptr) TIFFClose(tiff);
        *image = Image{};
        *error = why + (file.message[0] != '\0' ? std::string(": ") + file.message : std::string());
        return false;
    };
    if (tiff == nullptr) return fail("damaged TIFF");
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tiff, why)) return fail(std::string("unsupported TIFF: ") + why);
    const bool gray = IsGray(tiff);
    std::string sizeError;
    if (!AllocateImage(width, height, gray ? 1 : 3, image, &sizeError)) return fail(sizeError);
    CopyProfile(tiff, &image->iccProfile);
    std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
    // Asked for the file's own orientation, libtiff hands the pixels over as
    // stored; it would only flip, never turn, for the others. Orient() below
    // turns them for all eight.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) orientation = ORIENTATION_TOPLEFT;
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), orientation, 1)) {
        return fail("damaged TIFF");
    }
    ReadWideSamples(tiff, image);
    TIFFClose(tiff);
    // The RGBA interface hands back premultiplied alpha: over white adds 255 - a.
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t pixel = raster[i];
        const uint32_t paper = 255 - TIFFGetA(pixel);
        const uint32_t r = TIFFGetR(pixel) + paper;
        const uint32_t g = TIFFGetG(pixel) + paper;
        const uint32_t b = TIFFGetB(pixel) + paper;
        if (gray) {
            image->pixels[i] = static_cast<uint8_t>(r > 255 ? 255 : r);
        } else {
            image->pixels[3 * i] = static_cast<uint8_t>(r > 255 ? 255 : r);
            image->pixels[3 * i + 1] = static_cast<uint8_t>(g > 255 ? 255 : g);
            image->pixels[3 * i + 2] = static_cast<uint8_t>(b > 255 ? 255 : b);
        }
    }
    // The RGBA interface truncates 16 bits; round them like the other readers.
    for (size_t i = 0; i < image->wideSamples.size(); ++i) image->pixels[i] = Reduce16(image->wideSamples[i]);
    Orient(image, orientation);
    return true;
}

}  // namespace sontra52::tools

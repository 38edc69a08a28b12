// JPEG input through libjpeg, from memory.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "image/image.h"
#include "image/orientation.h"

namespace sontra52::tools {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    manager->base.format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// The first EXIF segment decides, as cameras write only one.
int32_t OrientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            return ExifOrientation(m->data, m->data_length);
        }
    }
    return 1;
}

// Level -1 is a warning about corrupt data (a truncated file, a bad
// marker): printing a half-gray photo is worse than refusing it.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0) OnError(info);
}

// An ICC profile too large for one marker is split over several APP2
// markers, each "ICC_PROFILE\0", its sequence number (1..count) and the count.
constexpr unsigned kIccMarker = JPEG_APP0 + 2;
constexpr uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr size_t kIccHeader = sizeof kIccSignature + 2;

// Joins the chunks in sequence order; on a missing, repeated or inconsistent
// chunk the profile is dropped and *problem says why.
void CollectProfile(jpeg_decompress_struct* info, std::vector<uint8_t>* profile, std::string* problem) {
    std::vector<const jpeg_marker_struct*> chunks;
    int count = 0;
    for (jpeg_saved_marker_ptr m = info->marker_list; m != nullptr; m = m->next) {
        if (m->marker != kIccMarker || m->data_length < kIccHeader ||
            std::memcmp(m->data, kIccSignature, sizeof kIccSignature) != 0) {
            continue;
        }
        const int sequence = m->data[12];
        const int total = m->data[13];
        if (count == 0) {
            count = total;
            chunks.assign(static_cast<size_t>(total), nullptr);
        }
        if (total != count || sequence < 1 || sequence > count || chunks[sequence - 1] != nullptr) {
            *problem = "the ICC profile's APP2 markers are inconsistent";
            return;
        }
        chunks[sequence - 1] = m;
    }
    if (chunks.empty()) return;
    for (const jpeg_marker_struct* chunk : chunks) {
        if (chunk == nullptr) {
            *problem = "a part of the ICC profile's APP2 markers is missing";
            return;
        }
    }
    for (const jpeg_marker_struct* chunk : chunks) {
        profile->insert(profile->end(), chunk->data + kIccHeader, chunk->data + chunk->data_length);
    }
}

// C-style, so that the longjmp of an error passes no destructors.
// The saved markers live until jpeg_finish_decompress, so *orientation is
// read before it.
bool Decode(jpeg_decompress_struct* info, ErrorManager* errors, const uint8_t* data, size_t size, Image* image,
            std::string* error, bool* created, int32_t* orientation) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(info);
    *created = true;
    jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);  // EXIF, for the orientation
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(info, kIccMarker, 0xFFFF);
    jpeg_read_header(info, TRUE);
    // The saved markers go with the decompressed image: collect them now.
    CollectProfile(info, &image->iccProfile, &image->iccProblem);
    const bool gray = info->jpeg_color_space == JCS_GRAYSCALE;
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        *error = "CMYK JPEG images are not supported";
        return false;
    }
    info->out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(info);
    *orientation = OrientationOf(*info);
    if (!AllocateImage(info->output_width, info->output_height, gray ? 1 : 3, image, error)) return false;
    const size_t rowBytes = static_cast<size_t>(image->width) * image->channels;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = image->pixels.data() + info->output_scanline * rowBytes;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

}  // namespace

bool ReadJpeg(const uint8_t* data, size_t size, Image* image, std::string* error) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    bool created = false;
    std::string why;
    int32_t orientation = 1;
    const bool decoded = Decode(&info, &errors, data, size, image, &why, &created, &orientation);
    if (created) jpeg_destroy_decompress(&info);
    if (!decoded) {
        *error = why.empty() ? std::string("damaged JPEG: ") + errors.message : why;
        *image = Image{};
        return false;
    }
    Orient(image, orientation);
    return true;
}

}  // namespace sontra52::tools

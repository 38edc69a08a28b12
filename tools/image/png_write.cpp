/*
 * Streams an image into a PNG through libpng, one row per call. An open writer carries the libpng
 * handles, the number of rows still due and the text of the last failure from one call to the
 * next. Calls go open, then exactly height rows, then finish; a step that fails destroys the
 * handles itself, so the writer must be opened again before further use. libpng reports errors by
 * a long jump, which lands in whichever function last called setjmp. WritePngFile runs the whole
 * sequence for an image in memory and commits or aborts the output file by the result.
 */
#include "image/png_write.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "common/output_file.h"

namespace sontra52::tools {
namespace {

// Must not return: libpng requires an error handler to leave by a jump. The text goes into the
// writer because it has to outlive the abandoned libpng call.
void OnError(png_structp png, png_const_charp message) {
    auto* writer = static_cast<PngRowWriter*>(png_get_error_ptr(png));
    // libpng says only "Write Error" when the stream fails; errno says why.
    const int cause = errno;
    const bool streamFailed = std::strcmp(message, "Write Error") == 0 && cause != 0;
    std::snprintf(writer->message, sizeof writer->message, "%s", streamFailed ? std::strerror(cause) : message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Destroying the writer clears only its handles, so message stays readable and a second destroy
// does nothing.
bool Fail(PngRowWriter* writer, std::string* error) {
    *error = writer->message;  // the caller names the file
    DestroyPngRowWriter(writer);
    return false;
}

}  // namespace

bool OpenPngRowWriter(std::FILE* file, int32_t width, int32_t height, PngPixels pixels, PngRowWriter* writer,
                      std::string* error) {
    writer->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, writer, OnError, OnWarning);
    writer->info = writer->png == nullptr ? nullptr : png_create_info_struct(writer->png);
    if (writer->info == nullptr) {
        std::snprintf(writer->message, sizeof writer->message, "out of memory");
        return Fail(writer, error);
    }
    // Set again in each function that calls libpng, since a jump into a function that has already
    // returned is undefined.
    if (setjmp(png_jmpbuf(writer->png))) return Fail(writer, error);
    png_init_io(writer->png, file);
    const int depth = pixels == PngPixels::Dots ? 1 : 8;
    const int type = pixels == PngPixels::Rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(writer->png, writer->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Dot planes compress best unfiltered; a fast level keeps big pages quick.
    if (pixels == PngPixels::Dots) png_set_filter(writer->png, 0, PNG_FILTER_NONE);
    png_set_compression_level(writer->png, 3);
    png_write_info(writer->png, writer->info);
    // A 1-bit gray PNG shows 0 as black; a dot is a set bit.
    if (pixels == PngPixels::Dots) png_set_invert_mono(writer->png);
    writer->rowsLeft = height;
    return true;
}

bool WritePngRow(PngRowWriter* writer, const uint8_t* row, std::string* error) {
    // With height 2 the third call stops here, before libpng sees the row.
    if (writer->rowsLeft <= 0) {
        std::snprintf(writer->message, sizeof writer->message, "more rows than the image has");
        return Fail(writer, error);
    }
    if (setjmp(png_jmpbuf(writer->png))) return Fail(writer, error);
    png_write_row(writer->png, row);
    writer->rowsLeft -= 1;
    return true;
}

bool FinishPngRowWriter(PngRowWriter* writer, std::string* error) {
    // Checked before the end of the image is written, so a short image fails instead of being
    // closed as complete.
    if (writer->rowsLeft != 0) {
        std::snprintf(writer->message, sizeof writer->message, "%d rows missing", writer->rowsLeft);
        return Fail(writer, error);
    }
    if (setjmp(png_jmpbuf(writer->png))) return Fail(writer, error);
    png_write_end(writer->png, writer->info);
    DestroyPngRowWriter(writer);
    return true;
}

void DestroyPngRowWriter(PngRowWriter* writer) {
    // The info struct is still null if its creation failed after the write struct was made.
    if (writer->png != nullptr) png_destroy_write_struct(&writer->png, writer->info ? &writer->info : nullptr);
    writer->png = nullptr;
    writer->info = nullptr;
}

bool WritePngFile(const std::string& path, const Image& image, std::string* error) {
    OutputFile output;
    if (!OpenOutput(path, &output, error)) return false;
    PngRowWriter writer;
    const PngPixels pixels = image.channels == 1 ? PngPixels::Gray : PngPixels::Rgb;
    bool ok = OpenPngRowWriter(output.file, image.width, image.height, pixels, &writer, error);
    const size_t rowBytes = static_cast<size_t>(image.width) * image.channels;
    for (int32_t y = 0; ok && y < image.height; ++y) {
        ok = WritePngRow(&writer, image.pixels.data() + y * rowBytes, error);
    }
    // Finishing needs live handles, and a failed open or row has already destroyed them, so the
    // short circuit matters.
    ok = ok && FinishPngRowWriter(&writer, error);
    if (!ok) {
        *error = "cannot write " + path + ": " + *error;
        AbortOutput(&output);
        return false;
    }
    return CommitOutput(&output, error);
}

}  // namespace sontra52::tools

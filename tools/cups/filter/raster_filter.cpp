/*
 * Turns CUPS raster pages into an ink-plane stream on stdout, which is why every message goes to
 * stderr. The job's options and the PPD are read once, then the pack and the printer are picked
 * from them. Each page chooses its own print mode from its header, opens a session and lets
 * HalftonePage pull raster rows through one callback and push plane rows through another. The
 * cancelled flag, set by the SIGTERM handler, is checked between pages and at each plane row.
 */
#include "cups/filter/raster_filter.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/session.h"
#include "cups/plane_stream.h"
#include "cups/printer_options.h"
#include "image/image.h"
#include "print/pack_option.h"
#include "print/print_page.h"

namespace sontra52::tools {
namespace {

// CUPS stops a cancelled job with SIGTERM; the filter then ends at the next
// row rather than mid-write, and says so.
volatile std::sig_atomic_t cancelled = 0;
// Only sets the flag, because very little else may be done inside a signal handler.
extern "C" void OnTerminate(int) { cancelled = 1; }
constexpr const char* kCancelled = "the job was cancelled";

// CUPS reads a filter's stderr line by line and takes the prefix, such as INFO or ERROR, as the
// level.
void Message(const char* level, const std::string& text) { std::fprintf(stderr, "%s: %s\n", level, text.c_str()); }

// The job's options and the PPD's choices, read once.
struct JobSettings {
    std::string packPath;            // from the PPD; empty for the built-in pack
    int32_t inks = 0;                // the printer's, from the PPD; 0 when there is none
    std::vector<JobChoice> choices;  // every mode option but the raster's own
    ColorSettings enhancements{};
};

// Lets unique_ptr close the PPD on every return from ReadJobSettings.
struct PpdCloser {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

// A value in the job's options wins over the PPD's default choice, and an option found in neither
// is left out. The parsed options are freed by hand, so each way out after cupsParseOptions has to
// call cupsFreeOptions.
bool ReadJobSettings(const char* optionText, JobSettings* job, std::string* error) {
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(optionText, 0, &options);
    std::unique_ptr<ppd_file_t, PpdCloser> ppd;
    // The PPD is optional: without the variable the pack path stays empty, the ink count stays 0
    // and only the job's own options count.
    if (const char* path = std::getenv("PPD"); path != nullptr && *path != '\0') {
        ppd.reset(ppdOpenFile(path));
        if (!ppd) {
            int line = 0;
            *error = std::string("cannot read the PPD ") + path + ": " + ppdErrorString(ppdLastError(&line)) +
                     " on line " + std::to_string(line);
            cupsFreeOptions(count, options);
            return false;
        }
        if (ppd_attr_t* attr = ppdFindAttr(ppd.get(), "Sontra52Pack", nullptr); attr && attr->value) {
            job->packPath = attr->value;
        }
        if (ppd_attr_t* attr = ppdFindAttr(ppd.get(), "Sontra52Inks", nullptr); attr && attr->value) {
            job->inks = std::atoi(attr->value);
        }
    }
    // Gives an empty string when there is no PPD or it lacks the option, which the callers below
    // treat as no value.
    auto defaultChoice = [&](const char* keyword) -> std::string {
        ppd_option_t* option = ppd ? ppdFindOption(ppd.get(), keyword) : nullptr;
        return option != nullptr ? option->defchoice : "";
    };
    for (ModeOption option : kModeOptions) {
        if (option == ModeOption::ColorModel || option == ModeOption::Resolution) continue;  // the raster's
        const char* keyword = OptionKeyword(option);
        if (const char* value = cupsGetOption(keyword, count, options)) {
            // The last field is true for a value the job named and false for a PPD default.
            job->choices.push_back({option, value, true});
        } else if (const std::string fallback = defaultChoice(keyword); !fallback.empty()) {
            job->choices.push_back({option, fallback, false});
        }
    }
    bool ok = true;
    for (const SettingOption& setting : kSettingOptions) {
        const char* given = cupsGetOption(setting.keyword, count, options);
        const std::string value = given != nullptr ? given : defaultChoice(setting.keyword);
        // The member pointer in the table selects the field to fill, so a new setting needs only a
        // table entry. An empty value leaves the field as it was.
        if (!value.empty() && !ParseSettingValue(value, &(job->enhancements.*setting.field))) {
            *error = std::string("bad value '") + value + "' for " + setting.keyword + " (-50 .. 50)";
            // Leaves the loop instead of returning, so the options are still freed below.
            ok = false;
            break;
        }
    }
    cupsFreeOptions(count, options);
    return ok;
}

// How a raster row turns into the mode's source bytes.
struct RowFormat {
    int32_t channels = 1;   // in the raster: 1 or 3
    int32_t bytes = 1;      // per sample: 1 or 2
    bool inverted = false;  // black (DeviceK): 0 is white
};

// Accepts only layouts that ConvertRow can read, and runs before the page's session is opened or
// its row buffer allocated.
bool ReadRowFormat(const cups_page_header2_t& header, RowFormat* format, std::string* error) {
    switch (header.cupsColorSpace) {
        case CUPS_CSPACE_W:
        case CUPS_CSPACE_SW:
            format->channels = 1;
            break;
        case CUPS_CSPACE_K:
            format->channels = 1;
            format->inverted = true;
            break;
        case CUPS_CSPACE_RGB:
        case CUPS_CSPACE_SRGB:
            format->channels = 3;
            break;
        default:
            *error = "colour space " + std::to_string(header.cupsColorSpace) +
                     " is not supported (gray, black or RGB; see the PPD's ColorModel)";
            return false;
    }
    if (header.cupsBitsPerColor != 8 && header.cupsBitsPerColor != 16) {
        *error = std::to_string(header.cupsBitsPerColor) + " bits per colour are not supported (8 or 16)";
        return false;
    }
    if (header.cupsColorOrder != CUPS_ORDER_CHUNKED) {
        *error = "only chunked pixels are supported (cupsColorOrder 0)";
        return false;
    }
    format->bytes = static_cast<int32_t>(header.cupsBitsPerColor / 8);
    // The product is taken in 64 bits so that a huge width cannot wrap and pass the test. A row of
    // 5000 RGB pixels at 16 bits needs 5000 * 3 * 2 = 30000 bytes.
    const uint64_t needed = uint64_t{header.cupsWidth} * format->channels * format->bytes;
    // Rows may be longer than needed; ConvertRow ignores the bytes after the last pixel.
    if (header.cupsWidth == 0 || header.cupsHeight == 0 || header.cupsWidth > plane_stream::kMaxDots ||
        header.cupsHeight > plane_stream::kMaxDots || header.cupsBytesPerLine < needed) {
        *error = "the page of " + std::to_string(header.cupsWidth) + " x " + std::to_string(header.cupsHeight) +
                 " pixels is empty, too large or its rows are too short";
        return false;
    }
    if (header.HWResolution[0] == 0 || header.HWResolution[1] == 0) {
        *error = "the page has no resolution";
        return false;
    }
    return true;
}

// One raster row into gray bytes (gray true) or RGB triples.
void ConvertRow(const RowFormat& format, const uint8_t* in, int32_t width, bool gray, uint8_t* out) {
    // The index counts samples, not bytes. Inversion comes after the reduction to 8 bits, so a
    // full black sample of 255 becomes 0, the value black has in gray and RGB.
    auto sample = [&](size_t i) -> uint32_t {
        const uint32_t v = format.bytes == 1 ? in[i] : Reduce16(reinterpret_cast<const uint16_t*>(in)[i]);
        return format.inverted ? 255 - v : v;
    };
    for (int32_t x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(x) * format.channels;
        if (format.channels == 1) {
            const auto v = static_cast<uint8_t>(sample(at));
            if (gray) {
                out[x] = v;
            } else {
                // A gray raster in a colour mode repeats its value: 200 becomes the triple 200,
                // 200, 200.
                std::memset(out + 3 * x, v, 3);
            }
        } else if (gray) {
            out[x] = Luminance(sample(at), sample(at + 1), sample(at + 2));
        } else {
            for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<uint8_t>(sample(at + c));
        }
    }
}

// Converts points, 72 to the inch, to the nearest dot: 18 points at 600 dpi are 150 dots.
uint32_t Dots(double points, uint32_t dpi) { return static_cast<uint32_t>(std::lround(points * dpi / 72.0)); }

// The raster covers the imageable area; the paper and the offsets come from
// the header's page size and imaging box, which may be absent.
void PlaceOnPaper(const cups_page_header2_t& header, PlanePage* page) {
    const bool box =
        header.cupsImagingBBox[2] > header.cupsImagingBBox[0] && header.cupsImagingBBox[3] > header.cupsImagingBBox[1];
    // The cupsPageSize values may hold fractions of a point, so they are preferred; the
    // whole-number PageSize is the fallback.
    const double paperHeight =
        header.cupsPageSize[1] > 0 ? double{header.cupsPageSize[1]} : static_cast<double>(header.PageSize[1]);
    const double paperWidth =
        header.cupsPageSize[0] > 0 ? double{header.cupsPageSize[0]} : static_cast<double>(header.PageSize[0]);
    page->left = box ? Dots(header.cupsImagingBBox[0], page->xResolution) : 0;
    // The box is measured from the bottom of the paper, but the stream wants the distance from the
    // top. A paper height of 792 with a box top of 774 leaves 18 points, or 150 dots at 600 dpi.
    page->top = box ? Dots(paperHeight - header.cupsImagingBBox[3], page->yResolution) : 0;
    // The paper is never smaller than the offset plus the raster. With a left offset of 150, a
    // width of 5000 and paper of 5100 dots, the result is 5150.
    page->paperWidth = std::max(Dots(paperWidth, page->xResolution), page->left + page->width);
    page->paperHeight = std::max(Dots(paperHeight, page->yResolution), page->top + page->height);
}

// True as soon as one of the printer's modes has this keyword for the option.
bool PrinterOffers(const PackPrinter& printer, ModeOption option, const std::string& keyword) {
    for (const PrintModeChoice* mode : printer.modes) {
        if (ChoiceKeyword(*mode, option) == keyword) return true;
    }
    return false;
}

// What the pages of one job share. The printer points into a vector held by RunRasterFilter, which
// therefore has to outlive every page.
struct Job {
    const Pack* pack = nullptr;
    const PackPrinter* printer = nullptr;
    JobSettings settings;
    cups_raster_t* raster = nullptr;
    PlaneStreamWriter writer;
};

// One raster page into one stream page.
bool PrintRasterPage(Job* job, const cups_page_header2_t& header, int page, std::string* error) {
    RowFormat format;
    if (!ReadRowFormat(header, &format, error)) return false;
    const auto x = static_cast<int32_t>(header.HWResolution[0]);
    const auto y = static_cast<int32_t>(header.HWResolution[1]);
    // The page decides colour or gray, unless the printer only has one.
    std::string colour = format.channels == 3 ? kColourChoice : kGrayChoice;
    // An RGB page on a printer without colour modes is switched to gray, and ConvertRow then
    // reduces it to luminance; a gray page on a colour-only printer goes the other way.
    if (!PrinterOffers(*job->printer, ModeOption::ColorModel, colour)) {
        colour = format.channels == 3 ? kGrayChoice : kColourChoice;
    }
    // A copy for each page, so that one page's colour and resolution do not pile up in the job's
    // choices and affect the next.
    std::vector<JobChoice> choices = job->settings.choices;
    choices.push_back({ModeOption::ColorModel, colour, true});
    choices.push_back({ModeOption::Resolution, ResolutionName(x, y) + "dpi", true});
    const PrintModeChoice* mode = ChooseJobMode(*job->printer, choices, error);
    if (mode == nullptr) return false;

    SessionOptions options;
    options.settings = mode->settings;
    // Every field listed in kSettingOptions takes the job's value, even one that neither the job
    // nor the PPD set; the mode's own values remain only in the other fields.
    for (const SettingOption& setting : kSettingOptions) {
        options.settings.*setting.field = job->settings.enhancements.*setting.field;
    }
    options.mode = mode->mode;
    // Has to be set before OpenSession, which copies the mode and creates both library instances
    // from it.
    options.mode.lineWidth = static_cast<int32_t>(header.cupsWidth);
    Session session;
    // A failed OpenSession has already closed what it opened, so this return needs no
    // CloseSession.
    if (!OpenSession(*job->pack, options, &session, error)) {
        *error = "setting up " + mode->name + ": " + *error;
        return false;
    }
    const auto height = static_cast<int32_t>(header.cupsHeight);
    PlanePage planePage;
    planePage.width = header.cupsWidth;
    planePage.height = header.cupsHeight;
    planePage.xResolution = static_cast<uint32_t>(x);
    planePage.yResolution = static_cast<uint32_t>(y);
    PlaceOnPaper(header, &planePage);
    // The lut pointer is valid only until CloseSession, so the densities are copied into the page
    // now.
    planePage.densityLow = session.lut->densityLow;
    planePage.densityHigh = session.lut->densityHigh;
    planePage.inks = EngineInkOrder(PlaneCount(session.mode));
    planePage.modeName = mode->name;
    Message("INFO", "page " + std::to_string(page) + ": " + mode->name + ", " + std::to_string(header.cupsWidth) +
                        " x " + std::to_string(height) + " dots");

    const bool gray = mode->inks == 1;
    std::vector<uint8_t> rasterRow(header.cupsBytesPerLine);
    // The row source returns nothing and so cannot report a failure. It sets this flag and
    // supplies white rows instead, and the plane callback sees the flag and stops the page with an
    // error.
    bool shortRaster = false;
    const bool printed =
        StartPlanePage(&job->writer, planePage, error) &&
        HalftonePage(
            &session, height,
            [&](int32_t /*row*/, uint8_t* out) {
                // Rows come in order, so the raster is read as they are asked for.
                if (!shortRaster && cupsRasterReadPixels(job->raster, rasterRow.data(), header.cupsBytesPerLine) !=
                                        header.cupsBytesPerLine) {
                    shortRaster = true;
                    // White is 0 in an inverted raster and 0xFF in the others. Once the flag is
                    // set no more reads are tried, and the buffer stays white.
                    std::memset(rasterRow.data(), format.inverted ? 0 : 0xFF, rasterRow.size());
                }
                ConvertRow(format, rasterRow.data(), static_cast<int32_t>(header.cupsWidth), gray, out);
            },
            [&](const uint8_t* planes, int32_t stride, std::string* why) {
                // Checked before the row is written, so a cancelled job stops between two plane
                // rows.
                if (cancelled != 0) {
                    *why = kCancelled;
                    return false;
                }
                if (shortRaster) {
                    *why = "the raster ends inside page " + std::to_string(page);
                    return false;
                }
                return WritePlaneRow(&job->writer, planes, static_cast<size_t>(stride), why);
            },
            nullptr, error) &&
        FinishPlanePage(&job->writer, error);
    // Reached whether the page was printed or one of the steps above failed, since those are
    // chained with && and do not return from this function.
    CloseSession(&session);
    return printed;
}

// Reports the error and returns the filter's failure status, so callers can return it directly.
int Fail(const std::string& error) {
    Message("ERROR", error);
    return 1;
}

}  // namespace

int RunRasterFilter(int argc, char** argv) {
    // Six arguments, counting the program name, mean raster on standard input; a seventh names a
    // file to read instead.
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n",
                     argc > 0 ? argv[0] : "rastertosontra52");
        return 1;
    }
    int fd = 0;
    if (argc == 7) {
        fd = open(argv[6], O_RDONLY);
        if (fd < 0) return Fail(std::string("cannot open ") + argv[6] + ": " + std::strerror(errno));
    }
    struct sigaction action {};
    // The braces above zero sa_flags, so SA_RESTART is off and a system call that is blocked when
    // SIGTERM arrives can return early.
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);

    Job job;
    std::string error;
    if (!ReadJobSettings(argv[5], &job.settings, &error)) return Fail(error);
    PackModes packModes;
    if (!LoadPackModes(job.settings.packPath, &packModes, &error)) return Fail(error);
    job.pack = packModes.pack;
    const std::vector<PackPrinter> printers = PackPrinters(packModes.modes);
    for (const PackPrinter& p : printers) {
        // The loop does not stop at a match, so the last printer with the right ink count is
        // taken.
        if (p.inks == job.settings.inks) job.printer = &p;
    }
    if (job.printer == nullptr) {
        // An ink count that no printer in the pack matches is an error; only a count of 0, meaning
        // that none was given, falls back to the first printer.
        if (job.settings.inks != 0) {
            return Fail("the pack has no printer with " + std::to_string(job.settings.inks) + " inks");
        }
        job.printer = &printers.front();
    }

    job.raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (job.raster == nullptr) return Fail("the input is not CUPS raster");
    if (!StartPlaneStream(stdout, &job.writer, &error)) return Fail(error);
    cups_page_header2_t header;
    int page = 0;
    int status = 0;
    // The flag is tested first, so a cancelled job does not wait for another header. A result of 0
    // from the header read ends the loop.
    while (cancelled == 0 && cupsRasterReadHeader2(job.raster, &header) != 0) {
        ++page;
        if (!PrintRasterPage(&job, header, page, &error)) {
            // A page stopped by cancellation also returns false, but it leaves status at 0 and is
            // reported below as information.
            if (cancelled == 0) status = Fail("page " + std::to_string(page) + ": " + error);
            break;
        }
        // Tells CUPS that one copy of this page is done; written only after the page is complete
        // in the stream.
        std::fprintf(stderr, "PAGE: %d 1\n", page);
    }
    cupsRasterClose(job.raster);
    if (fd != 0) close(fd);
    // A failure takes precedence over a cancellation that arrived after it.
    if (status != 0) return status;
    if (cancelled != 0) {
        // Not a failure of the job; its stream stays without an end record.
        Message("INFO", std::string(kCancelled) + " on page " + std::to_string(page));
        return 0;
    }
    // Only a job whose page loop ended without failure or cancellation gets its stream finished.
    if (!FinishPlaneStream(&job.writer, &error)) return Fail(error);
    Message("INFO", "printed " + std::to_string(page) + (page == 1 ? " page" : " pages"));
    return 0;
}

}  // namespace sontra52::tools

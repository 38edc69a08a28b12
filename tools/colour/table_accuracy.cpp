/*
 * Reports how well a colour table reproduces the test colours. Each colour takes two routes to the
 * printer profile: LittleCMS's own conversion, and the table's interpolated bytes turned into CMYK
 * amounts. The profile then gives the Lab colour of both. The CIEDE2000 distances from the table's
 * print to the input colour and to LittleCMS's print are summarised as mean and maximum,
 * separately for the chart and the gray ramp.
 */
#include "colour/table_accuracy.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "colour/reference_charts.h"
#include "internal/sontra52_light_inks.h"

namespace sontra52::tools {
namespace {

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using Transform = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;

// Yields a null pointer when LittleCMS cannot read the bytes; the caller tests for that, and
// unique_ptr does not run its deleter on null.
Profile Open(const std::vector<uint8_t>& bytes) {
    return {cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())), cmsCloseProfile};
}

Transform Make(void* from, cmsUInt32Number in, void* to, cmsUInt32Number out, cmsUInt32Number intent,
               cmsUInt32Number flags) {
    return {cmsCreateTransform(from, in, to, out, intent, flags), cmsDeleteTransform};
}

// An empty list gives 0 for both figures instead of dividing by zero; 1, 2 and 6 give mean 3 and
// maximum 6.
void Summarise(const std::vector<double>& deltas, DeltaFigures* figures) {
    double sum = 0;
    figures->max = 0;
    for (double d : deltas) {
        sum += d;
        figures->max = std::max(figures->max, d);
    }
    figures->mean = deltas.empty() ? 0 : sum / static_cast<double>(deltas.size());
}

}  // namespace

// Tetrahedral interpolation in the table: rgb is on the 0..255 scale, and out receives one
// unrounded value per channel. The axis must be strictly rising with at least two entries, since
// the cell width is a divisor.
void LookUpTable(const ColorTable& table, const double rgb[3], double* out) {
    const int n = static_cast<int>(table.axis.size());
    const int c = table.channels;
    int base[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        const double v = std::clamp(rgb[a], 0.0, 255.0);
        // The search stops at the last cell, so k + 1 stays a valid index. With an axis of 0, 128,
        // 255, the value 128 starts cell 1 at fraction 0, while 255 stays in cell 1 at fraction 1.
        int k = 0;
        while (k < n - 2 && table.axis[k + 1] <= v) ++k;
        base[a] = k;
        f[a] = (v - table.axis[k]) / (table.axis[k + 1] - table.axis[k]);
    }
    // The first colour component varies slowest and each node is c bytes long; i, j and k are 0 or
    // 1 and pick a corner of the cell.
    auto node = [&](int i, int j, int k) {
        return table.nodes.data() +
               ((static_cast<size_t>(base[0] + i) * n + (base[1] + j)) * n + (base[2] + k)) * static_cast<size_t>(c);
    };
    // The tetrahedron of the cube that holds the point: walk from the origin
    // corner along the axes in order of falling fraction.
    int order[3] = {0, 1, 2};
    // Fractions 0.2, 0.7, 0.5 give the order 1, 2, 0. The corners 000, 010, 011 and 111 then weigh
    // 0.3, 0.2, 0.3 and 0.2, which sum to 1.
    std::sort(order, order + 3, [&](int x, int y) { return f[x] > f[y]; });
    int step[3] = {0, 0, 0};
    const uint8_t* previous = node(0, 0, 0);
    for (int ch = 0; ch < c; ++ch) out[ch] = previous[ch];
    for (int s = 0; s < 3; ++s) {
        step[order[s]] = 1;
        const uint8_t* next = node(step[0], step[1], step[2]);
        const double w = f[order[s]];
        // Adding the difference between neighbouring corners builds up those weights. With equal
        // fractions the corner between them weighs nothing, so the order of a tie does not change
        // the result.
        for (int ch = 0; ch < c; ++ch) out[ch] += w * (next[ch] - previous[ch]);
        previous = next;
    }
}

// Returns false with *error, before touching *accuracy, if a profile or transform cannot be made.
// An empty options.inputProfile stands for sRGB input.
bool MeasureTableAccuracy(const ColorTable& table, const IccTableOptions& options,
                          const std::vector<uint8_t>& profileBytes, TableAccuracy* accuracy, std::string* error) {
    Profile printer = Open(profileBytes);
    Profile input =
        options.inputProfile.empty() ? Profile(cmsCreate_sRGBProfile(), cmsCloseProfile) : Open(options.inputProfile);
    Profile srgb(cmsCreate_sRGBProfile(), cmsCloseProfile);
    Profile lab(cmsCreateLab4Profile(nullptr), cmsCloseProfile);
    if (!printer || !input || !srgb || !lab) {
        *error = "LittleCMS cannot open the profiles";
        return false;
    }
    // The chosen intent and black point compensation apply only to the conversion into printer
    // CMYK. The transforms to Lab are plain relative colorimetric, so the wanted and both printed
    // colours are compared on one scale.
    const cmsUInt32Number flags = options.blackPointCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
    const auto intent = static_cast<cmsUInt32Number>(options.intent);
    // The test colours are sRGB; a table for another input space gets them
    // in its own encoding.
    Transform toInput = Make(srgb.get(), TYPE_RGB_DBL, input.get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    Transform inputToLab = Make(input.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    Transform inputToPrinter = Make(input.get(), TYPE_RGB_DBL, printer.get(), TYPE_CMYK_DBL, intent, flags);
    Transform printerToLab =
        Make(printer.get(), TYPE_CMYK_DBL, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!toInput || !inputToLab || !inputToPrinter || !printerToLab) {
        *error = "LittleCMS cannot build the transforms to check the table";
        return false;
    }
    auto measure = [&](const std::vector<Rgb8>& colours, DeltaFigures* toSource, DeltaFigures* toProfile) {
        std::vector<double> fromSource;
        std::vector<double> fromProfile;
        for (const Rgb8& colour : colours) {
            const double srgbValue[3] = {colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0};
            double value[3];
            cmsDoTransform(toInput.get(), srgbValue, value, 1);
            // Clamping precedes the Lab conversion, so a colour beyond the input space is judged
            // by the nearest value that space can encode, not by one the table could never be
            // given.
            for (double& v : value) v = std::clamp(v, 0.0, 1.0);
            cmsCIELab wanted;
            cmsDoTransform(inputToLab.get(), value, &wanted, 1);
            // LittleCMS's own: input -> profile -> Lab.
            double cmyk[4];
            cmsDoTransform(inputToPrinter.get(), value, cmyk, 1);
            cmsCIELab proofed;
            cmsDoTransform(printerToLab.get(), cmyk, &proofed, 1);
            // The table's: input -> bytes -> dot shares -> profile -> Lab.
            const double at[3] = {value[0] * 255, value[1] * 255, value[2] * 255};
            double bytes[6];
            LookUpTable(table, at, bytes);
            // For six-ink diffusion the light inks are separated after interpolation, not in the
            // table's nodes. SeparateLightInks works in place on whole bytes, hence the rounding;
            // other tables keep their fractions.
            if (options.errorDiffusion && table.channels == 6) {
                uint8_t node[6];
                for (int ch = 0; ch < 6; ++ch) node[ch] = static_cast<uint8_t>(std::lround(bytes[ch]));
                SeparateLightInks(node);
                std::copy(node, node + 6, bytes);
            }
            double shares[6];
            SharesOfNode(options, table.channels, bytes, shares);
            double amounts[4];
            CmykOfChannels(shares, table.channels, amounts);
            for (double& a : amounts) a *= 100;  // LittleCMS's CMYK in doubles is 0..100
            cmsCIELab printed;
            cmsDoTransform(printerToLab.get(), amounts, &printed, 1);
            // The first distance includes what the profile and intent cannot reproduce; the second
            // leaves that out and shows what the table itself adds, such as interpolation and
            // rounding.
            fromSource.push_back(cmsCIE2000DeltaE(&wanted, &printed, 1, 1, 1));
            fromProfile.push_back(cmsCIE2000DeltaE(&proofed, &printed, 1, 1, 1));
        }
        Summarise(fromSource, toSource);
        Summarise(fromProfile, toProfile);
    };
    measure(ColorCheckerSrgb(), &accuracy->checkerToInput, &accuracy->checkerToProfile);
    measure(GrayRampSrgb(), &accuracy->grayToInput, &accuracy->grayToProfile);
    return true;
}

}  // namespace sontra52::tools

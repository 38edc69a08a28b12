// A whole page as a user prints it, timed by stage: a photo-like image file
// is decoded, laid onto A4, scaled, halftoned and written as planes and proof.
// Shared by `sontra52 bench` and the page benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "print/print_modes.h"
#include "print/print_page.h"

namespace sontra52::tools {

// Pixels of the benchmark photo: A4's printable area at 300 dpi.
inline constexpr int32_t kBenchPhotoWidth = 2330;
inline constexpr int32_t kBenchPhotoHeight = 3358;

// The pages of the speed targets, all at 1440 x 720: six-ink diffusion,
// six-ink dither and gray diffusion (those the pack has).
std::vector<const PrintModeChoice*> BenchPageModes(const std::vector<PrintModeChoice>& modes);

// Writes the test chart's scene as an RGB PNG of width x height to path.
bool WriteBenchPhoto(const std::string& path, int32_t width, int32_t height, std::string* error);

struct PageBenchResult {
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    int32_t threads = 0;
    double decode = 0;  // reading the file, colour or gray conversion
    double setup = 0;   // layout, scaling taps, the instance pair
    PageStages stages;  // the page itself
    double wall = 0;    // from the file to the written planes and proof
};

// Prints imagePath onto A4 (or onto width x height dots when width > 0) in
// the mode, writing into outDir.
bool BenchPage(const Pack& pack, const PrintModeChoice& mode, const std::string& imagePath, int32_t width,
               int32_t height, const std::string& outDir, int32_t threads, PageBenchResult* result, std::string* error);

// The page's wall time on `cores` cores, from its stage times: what cannot
// overlap (decode, set-up, and an error-diffusion page's halftoning, which
// runs row after row on one instance) plus the rest spread over the cores.
double ProjectedWall(const PageBenchResult& result, bool diffusion, int32_t cores);

}  // namespace sontra52::tools

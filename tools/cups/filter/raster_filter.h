// rastertosontra52: the CUPS filter. Reads CUPS raster pages (gray or RGB, 8
// or 16 bits), picks the print mode from the page, the job's options and the
// PPD's defaults, and halftones every page row by row into the ink-plane
// stream on standard output. Messages go to standard error in the form CUPS
// reads ("ERROR: ...", "INFO: ...", "PAGE: n 1").
#pragma once

namespace sontra52::tools {

// argv: job-id user title copies options [file]; returns the exit status.
int RunRasterFilter(int argc, char** argv);

}  // namespace sontra52::tools

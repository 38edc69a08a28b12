/*
 * Passes the command line to RunRasterFilter and exits with its status.
 */
#include "cups/filter/raster_filter.h"

int main(int argc, char** argv) { return sontra52::tools::RunRasterFilter(argc, argv); }

// sontra52: drives the library as a printer driver does, and builds and checks
// resource packs.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "common/args.h"

namespace {

struct Command {
    const char* name;
    // Gets only the arguments after the command name, so argv[0] is the first of them and not the
    // program. The result is the exit status handed to FinishStandardOutput.
    int (*run)(int, char**);
    const char* summary;
};

// Both the dispatch in main and the usage text read this table, so a new command needs just a row
// here. Rows are listed in this order.
constexpr Command kCommands[] = {
    {"print", sontra52::tools::RunPrint, "halftone images into ink planes and a proof"},
    {"demo", sontra52::tools::RunDemo, "print the built-in test chart in every engine"},
    {"modes", sontra52::tools::RunModes, "list the print modes of a pack"},
    {"pack", sontra52::tools::RunPack, "list, show, extract, add or check pack blocks"},
    {"make-matrix", sontra52::tools::RunMakeMatrix, "make a blue-noise dither matrix"},
    {"make-table", sontra52::tools::RunMakeTable, "make a colour table from a CMYK ICC profile"},
    {"analyse-matrix", sontra52::tools::RunAnalyseMatrix, "measure the texture of a dither matrix or a mode"},
    {"bench", sontra52::tools::RunBench, "measure colour matching and halftoning speed"},
    {"profile", sontra52::tools::RunProfile, "characterise a print mode through the library"},
    {"colour-check", sontra52::tools::RunColourCheck, "measure how accurately a mode prints colour"},
    {"decode", sontra52::tools::RunDecode, "turn an ink-plane stream into plane PNGs and proofs"},
    {"ppd", sontra52::tools::RunPpd, "write a CUPS PPD for each printer of a pack"},
};

void Usage(std::FILE* out) {
    std::fprintf(out, "usage: sontra52 COMMAND [ARGS...]\n\ncommands:\n");
    // The name column is 15 wide; a longer name would push its summary out of line.
    for (const Command& c : kCommands) std::fprintf(out, "  %-15s %s\n", c.name, c.summary);
    std::fprintf(out, "\nsontra52 COMMAND --help describes a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        // Misuse prints the usage to stderr and returns 2, while a requested --help goes to stdout
        // with status 0.
        Usage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage(stdout);
        return sontra52::tools::FinishStandardOutput(0);
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("sontra52 %s\n", SONTRA52_VERSION);
        return sontra52::tools::FinishStandardOutput(0);
    }
    for (const Command& c : kCommands) {
        // For "sontra52 print a.png" the command receives a count of 1 and a.png. The check at the
        // top keeps the count from going below 0.
        if (std::strcmp(argv[1], c.name) == 0) return sontra52::tools::FinishStandardOutput(c.run(argc - 2, argv + 2));
    }
    std::fprintf(stderr, "sontra52: unknown command '%s'\n", argv[1]);
    Usage(stderr);
    return 2;
}

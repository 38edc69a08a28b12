// The subcommands of the sontra52 command. Each takes the arguments after its
// own name and returns the process exit status.
#pragma once

namespace sontra52::tools {

int RunPrint(int argc, char** argv);          // print INPUT... -o OUTDIR
int RunDemo(int argc, char** argv);           // demo OUTDIR
int RunModes(int argc, char** argv);          // modes [--pack PACK]
int RunPack(int argc, char** argv);           // pack list|show|extract|add|check PACK
int RunMakeMatrix(int argc, char** argv);     // make-matrix --size WxH
int RunMakeTable(int argc, char** argv);      // make-table --icc PROFILE.icc
int RunAnalyseMatrix(int argc, char** argv);  // analyse-matrix FILE|@default:ID
int RunBench(int argc, char** argv);          // bench
int RunDecode(int argc, char** argv);         // decode STREAM -o OUTDIR
int RunPpd(int argc, char** argv);            // ppd [--pack PACK] -o OUTDIR

// Colour measurement through the library.
int RunColourCheck(int argc, char** argv);  // colour-check MODE|--all
int RunProfile(int argc, char** argv);      // profile MODE -o OUT.icc

}  // namespace sontra52::tools

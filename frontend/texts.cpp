// Version and usage texts. The version is kept as keyword text in the form
// that revision-control systems expand, and cut down to its bare values.
#include "texts.h"

#include <iostream>

namespace {

// The parentheses stand outside the keywords, so they remain around the second value when
// reduceKeywordText cuts the keywords away.
const char* const versionKeywords = "$Revision: 1.13z $($Date: 2006/03/09 12:00:00 $)";

}  // namespace

// The text is reduced anew on each call, and both usage and printVersion take it from here, so the
// two cannot show different versions.
std::string versionText() { return reduceKeywordText(versionKeywords); }

// Only prints and does not end the program; runTesk picks the exit status, 0 when help was asked
// for or no argument given, 2 after a rejected option or an unexpected argument. The defaults are
// typed into the text and not read from Settings, so a changed default or a new option has to be
// edited here as well.
void usage() {
    std::cerr << "Tesk, version " << versionText() << "\n\n"
              << "usage:\n  tesk [options]\n\n"
              << "options:\n"
              << "    -i <string>   data filename (input)\n"
              << "    -j <string>   filename of additional data for CRP/JRP (input)\n"
              << "    -J            compute JRP instead of default CRP (only if 2nd data is given)\n"
              << "    -r <string>   filename recurrence plot (output)\n"
              << "    -o <string>   filename RQA measures (output)\n"
              << "    -p <string>   filename histogramme diagonal line lengths (output)\n"
              << "    -c            cummulative histogramme\n"
              << "    -f <string>   format for recurrence plot file (ASCII, TIF), default=ASCII\n"
              << "    -n <string>   distance norm (EUCLIDEAN, MAX, MIN, OP), default=EUCLIDEAN\n"
              << "    -m <number>   embedding dimension, default=1\n"
              << "    -t <number>   embedding delay, default=1\n"
              << "    -e <number>   threshold, default=1 (if negative, a distance plot will be created)\n"
              << "    -l <number>   minimal diagonal line, default=2\n"
              << "    -v <number>   minimal vertical line, default=2\n"
              << "    -w <number>   Theiler corrector, default=1\n"
              << "    -D <string>   delimiter in data file, default=TAB\n"
              << "    -d <string>   delimiter for RQA file, default=TAB\n"
              << "    -s            silent (no messages displayed)\n"
              << "    -V            print version information\n"
              << "    -h            print this help text\n\n"
              << std::flush;
}

// Unlike the usage text, this is the requested result of the run and goes to standard output,
// where it can be piped.
void printVersion() {
    std::cout << "Tesk, version " << versionText() << "\n"
              << "Copyright (c) the tesk developers\n"
              << std::flush;
}

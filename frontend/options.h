// The settings of one run and the scan of the command line into them.
#ifndef TESK_OPTIONS_H
#define TESK_OPTIONS_H

#include <string>

#include "tesk.h"

// A file setting holding this text names no file.
inline const std::string noFile = "none";

struct Settings {
    std::string dataFile = noFile;       // -i
    std::string secondDataFile = noFile; // -j
    std::string pointFile = noFile;      // -r
    std::string resultsFile = noFile;    // -o
    std::string histogramFile = noFile;  // -p
    bool cumulative = false;             // -c
    bool tifFormat = false;              // -f: ASCII or TIF
    tesk::norm normType = tesk::EUCLIDEAN;
    tesk::rptype type = tesk::RP;
    int m = 1;
    int t = 1;
    float e = 1;
    std::string resultsDelimiter = "\t";  // -d, the whole text
    std::string dataDelimiter = "\t";     // -D, its first character counts
    int l_min = 2;
    int v_min = 2;
    int w = 1;
    bool silent = false;
    bool keepPoints = false;  // set by -r, also for "-r none"
};

// How the scan ended: a run to do, or one of the early endings.
enum class ScanEnd { Run, Version, Help, RejectedOption, UnexpectedArgument };

struct Scan {
    ScanEnd end = ScanEnd::Run;
    Settings settings;
    std::string unexpectedArgument;
};

// Scans argv in POSIX mode (the first word that is not an option ends the
// scan); the last occurrence of an option wins. Prints the option parser's
// diagnostic for a rejected option, nothing else.
Scan scanOptions(int argc, char** argv);

// Conversions as atoi and atof do them, without their undefined behaviour:
// an integer out of range saturates.
int integerArgument(const char* text);
float thresholdArgument(const char* text);

#endif

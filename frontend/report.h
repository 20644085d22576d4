// What the command line prints about a run, and the line it appends to the
// RQA results file. Every function returns text; the caller writes it.
#ifndef TESK_REPORT_H
#define TESK_REPORT_H

#include <cstdint>
#include <string>

#include "options.h"
#include "tesk.h"

// The RQA measures of a run, in the column order of the results file.
// A ratio whose divisor is not greater than 0 is NaN and prints as "NaN".
struct Measures {
    float RR, DET, DET_RR, LAM, LAM_DET;
    int64_t L_max;
    float L_mean, L_entr, DIV;
    int64_t V_max;
    float TT, V_entr, T1, T2;
};

Measures measuresOf(const tesk& rp, long l_min, long v_min);

std::string parameterBlock(const Settings& s);
std::string rqaBlock(const tesk& rp, const Settings& s);
std::string computationTime(long long seconds);

std::string pointFileMessage(const std::string& file, bool tif);
std::string resultsFileMessage(const std::string& file);

std::string resultsHeader(const std::string& delimiter);
std::string resultsLine(const Measures& q, const std::string& delimiter);

#endif

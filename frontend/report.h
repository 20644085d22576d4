// What the command line prints about a run, and the line it appends to the
// RQA results file. Every function returns text; the caller writes it.
#ifndef TESK_REPORT_H
#define TESK_REPORT_H

#include <cstdint>
#include <string>

#include "options.h"
#include "tesk.h"

// The RQA measures of a run, in the column order of the results file; a
// ratio without a value prints as "NaN".
using Measures = recurrence::Measures;


std::string parameterBlock(const Settings& s);
std::string rqaBlock(const tesk& rp, const Settings& s);
std::string computationTime(long long seconds);

std::string pointFileMessage(const std::string& file, bool tif);
std::string resultsFileMessage(const std::string& file);

std::string resultsHeader(const std::string& delimiter);
std::string resultsLine(const Measures& q, const std::string& delimiter);

#endif

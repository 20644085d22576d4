// Console report and the lines of the RQA results file.
#include "report.h"

#include <cmath>

#include "textformat.h"

using textformat::general;
using textformat::integer;

namespace {

// A ratio or DIV with the given digits, "NaN" where it has no value.
std::string ratioText(float v, int digits) { return std::isnan(v) ? "NaN" : general(v, digits); }

// Wraps the name in the terminal codes for bold and reset. The reset at the end keeps the bold
// from running on into the text after the name.
std::string fileName(const std::string& file) { return "\x1b[1m" + file + "\x1b[0m"; }

// The switch has no default label, so a compiler can warn when a new enumerator has no text here.
// The return after it covers a value outside the listed ones.
const char* normName(tesk::norm n) {
    switch (n) {
        case tesk::EUCLIDEAN: return "Euclidean norm";
        case tesk::MAX: return "maximum norm";
        case tesk::MIN: return "minimum norm";
        case tesk::OP: return "order patterns";
    }
    return "";
}

// A plain recurrence plot gets an empty suffix, because only the cross and joint kinds are worth
// naming in the parameter block.
const char* plotKindSuffix(tesk::rptype type) {
    switch (type) {
        case tesk::RP: return "";
        case tesk::CRP: return "(compute cross recurrence plot)";
        case tesk::JRP: return "(compute joint recurrence plot)";
    }
    return "";
}

}  // namespace


std::string parameterBlock(const Settings& s) {
    // 17 blanks are the width of "Used parameters: ", so the later lines line up under "embedding
    // dimension".
    const std::string indent(17, ' ');
    std::string text = "Used parameters: embedding dimension       m = " + integer(s.m) + "\n";
    text += indent + "embedding delay           t = " + integer(s.t) + "\n";
    // Order patterns print no threshold. A negative threshold means a distance plot and prints the
    // next line instead, whatever the norm.
    if (s.e >= 0 && s.normType != tesk::OP) text += indent + "recurrence threshold      e = " + general(s.e) + "\n";
    if (s.e < 0) text += indent + "make distance plot\n";
    text += indent + "Theiler window            w = " + integer(s.w) + "\n";
    text += indent + "minimal diagonal line l_min = " + integer(s.l_min) + "\n";
    text += indent + "minimal vertical line v_min = " + integer(s.v_min) + "\n";
    text += indent + normName(s.normType) + " used " + plotKindSuffix(s.type) + "\n";
    return text;
}

std::string rqaBlock(const tesk& rp, const Settings& s) {
    std::string text = "Recurrence quantification analysis:\n";
    // Returns before the measures are computed, since a negative threshold asks for distances and
    // not for recurrence points.
    if (s.e < 0) return text + "      not available for distance plot!\n";
    // The same call with the same minimal lengths feeds the results file, so console and file
    // differ only in their digits, 4 here and 6 there.
    Measures q = recurrence::measures(rp, s.l_min, s.v_min);
    auto n = [](float v) { return general(v, 4); };
    // The two ratios and DIV can lack a value and go through r, which prints "NaN"; the other
    // float measures go through n.
    auto r = [](float v) { return ratioText(v, 4); };
    text += "      RR:     " + n(q.RR) + "\n";
    text += "      DET:    " + n(q.DET) + "       \tLAM:     " + n(q.LAM) + "\n";
    text += "      DET/RR: " + r(q.DET_RR) + "      \tLAM/DET: " + r(q.LAM_DET) + "\n";
    text += "      L_max:  " + integer(q.L_max) + "           \tV_max:   " + integer(q.V_max) + "\n";
    text += "      L_mean: " + n(q.L) + "        \tTT:      " + n(q.TT) + "\n";
    text += "      L_entr: " + n(q.L_entr) + "        \tV_entr:  " + n(q.V_entr) + "\n";
    text += "      DIV:    " + r(q.DIV) + "        \tT1:      " + n(q.T1) + "\n";
    text += "                         \tT2:      " + n(q.T2) + "\n";
    return text + "\n";
}

std::string computationTime(long long seconds) {
    if (seconds < 0) seconds = 0;  // the clock was set back during the run
    // Each remainder drops the larger units first: 90061 seconds give 1 day, 3661 / 3600 = 1 hour,
    // 61 / 60 = 1 minute, and 1 second is left. Days and hours are left out when zero, minutes and
    // seconds are not.
    long long days = seconds / 86400, hours = seconds % 86400 / 3600, minutes = seconds % 3600 / 60;
    std::string text = "\nComputation time: ";
    if (days != 0) text += integer(days) + " day ";
    if (hours > 0) text += integer(hours) + " h ";
    text += integer(minutes) + " min " + integer(seconds % 60) + " sec\n";
    return text + "\n";
}

std::string pointFileMessage(const std::string& file, bool tif) {
    // The parentheses are needed: without them the file name would be joined to the ASCII wording
    // only.
    return (tif ? "Write recurrence points to image file (TIF): " : "Write recurrence points to file (ASCII): ") +
           fileName(file) + "\n";
}

std::string resultsFileMessage(const std::string& file) { return "Write RQA results to file: " + fileName(file) + "\n"; }

std::string resultsHeader(const std::string& delimiter) {
    const char* const columns[] = {"#RR", "DET", "DET/RR", "LAM", "LAM/DET", "L_max", "L", "L_entr",
                                   "DIV", "V_max", "TT", "V_entr", "T1", "T2"};
    std::string text;
    // An empty text marks the first column, which works because no column name is empty. With ";"
    // the line starts "#RR;DET;DET/RR".
    for (const char* column : columns) text += (text.empty() ? "" : delimiter) + column;
    return text + "\n";
}

std::string resultsLine(const Measures& q, const std::string& delimiter) {
    auto n = [](float v) { return general(v, 6); };
    auto r = [](float v) { return ratioText(v, 6); };
    // The 14 values must stay in the order of the names in resultsHeader; a measure added or moved
    // here needs the same change there, or the columns are mislabelled.
    const std::string values[] = {n(q.RR),     n(q.DET),    r(q.DET_RR), n(q.LAM),         r(q.LAM_DET),
                                  integer(q.L_max), n(q.L), n(q.L_entr), r(q.DIV), integer(q.V_max),
                                  n(q.TT),     n(q.V_entr), n(q.T1),     n(q.T2)};
    std::string text;
    for (size_t k = 0; k < std::size(values); ++k) text += (k ? delimiter : "") + values[k];
    return text + "\n";
}

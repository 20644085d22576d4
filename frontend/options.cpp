// Option scan of the command line.
#include "options.h"

#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// "+" keeps glibc from permuting argv: the scan stops at the first bare word.
#ifdef __GLIBC__
const char* const optionString = "+i:j:r:o:p:n:f:m:t:e:d:D:l:v:w:JscVh?";
#else
const char* const optionString = "i:j:r:o:p:n:f:m:t:e:d:D:l:v:w:JscVh?";
#endif

// A fresh scan, so that one process can run several command lines.
void resetOptionParser() {
#ifdef __GLIBC__
    optind = 0;
#else
    optind = 1;
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    optreset = 1;
#endif
#endif
}

// A word matches a keyword when its first three characters (all of it when
// shorter) are the keyword itself.
bool matches(const char* word, const char* keyword) { return std::string(word).substr(0, 3) == keyword; }

void setNorm(Settings& s, const char* word) {
    if (matches(word, "EUC") || matches(word, "euc")) s.normType = tesk::EUCLIDEAN;
    if (matches(word, "MAX") || matches(word, "max")) s.normType = tesk::MAX;
    if (matches(word, "MIN") || matches(word, "min")) s.normType = tesk::MIN;
    if (matches(word, "OP") || matches(word, "op")) s.normType = tesk::OP;
}

void setFormat(Settings& s, const char* word) {
    if (matches(word, "ASC") || matches(word, "asc")) s.tifFormat = false;
    if (matches(word, "TIF") || matches(word, "tif")) s.tifFormat = true;
}

// Follows the parser through argv to learn which option character it has just
// taken: "?" is both a valid option and the parser's answer for a rejected
// one, and optopt cannot tell them apart once an earlier scan has set it.
class OptionCursor {
public:
    OptionCursor(int argc, char** argv) : argc_(argc), argv_(argv) {}
    // Call before each getopt() with the current optind.
    void before(int optindNow) {
        if (optindNow < 1) optindNow = 1;  // 0 asks glibc to start afresh at argv[1]
        if (offset_ == 0 || optindNow != word_) {
            word_ = optindNow;
            offset_ = 1;  // skip the '-'
        }
    }
    // Call after getopt() returned an option; returns the character taken.
    char taken(int optindNow) {
        char c = (word_ < argc_) ? argv_[word_][offset_] : '\0';
        offset_ = (optindNow == word_) ? offset_ + 1 : 0;
        return c;
    }

private:
    int argc_;
    char** argv_;
    int word_ = 0;
    int offset_ = 0;
};

}  // namespace

int integerArgument(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = (*p == '-');
    if (*p == '-' || *p == '+') ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// As atof in the C locale, whatever numeric locale a program that runs the
// command line in-process has set (a German one would stop at the point).
float thresholdArgument(const char* text) {
    locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!classic) return static_cast<float>(std::strtod(text, nullptr));
    double value = strtod_l(text, nullptr, classic);
    freelocale(classic);
    return static_cast<float>(value);
}

Scan scanOptions(int argc, char** argv) {
    Scan scan;
    Settings& s = scan.settings;
    resetOptionParser();
    OptionCursor cursor(argc, argv);
    for (;;) {
        cursor.before(optind);
        int option = getopt(argc, argv, optionString);
        if (option == -1) break;
        char taken = cursor.taken(optind);
        switch (option) {
            case 'i': s.dataFile = optarg; break;
            case 'j':
                s.secondDataFile = optarg;
                if (s.type == tesk::RP) s.type = tesk::CRP;
                break;
            case 'J': s.type = tesk::JRP; break;
            case 'r':
                s.pointFile = optarg;
                s.keepPoints = true;
                break;
            case 'o': s.resultsFile = optarg; break;
            case 'p': s.histogramFile = optarg; break;
            case 'c': s.cumulative = true; break;
            case 'f': setFormat(s, optarg); break;
            case 'n': setNorm(s, optarg); break;
            case 'm': s.m = integerArgument(optarg); break;
            case 't': s.t = integerArgument(optarg); break;
            case 'e': s.e = thresholdArgument(optarg); break;
            case 'd': s.resultsDelimiter = optarg; break;
            case 'D': s.dataDelimiter = optarg; break;
            case 'l': s.l_min = integerArgument(optarg); break;
            case 'v': s.v_min = integerArgument(optarg); break;
            case 'w': s.w = integerArgument(optarg); break;
            case 's': s.silent = true; break;
            case 'V': scan.end = ScanEnd::Version; return scan;
            case 'h': scan.end = ScanEnd::Help; return scan;
            default:
                scan.end = (option == '?' && taken == '?') ? ScanEnd::Help : ScanEnd::RejectedOption;
                return scan;
        }
    }
    if (optind < argc) {
        scan.end = ScanEnd::UnexpectedArgument;
        scan.unexpectedArgument = argv[optind];
    }
    return scan;
}

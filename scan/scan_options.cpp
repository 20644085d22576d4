// tesk-scan's command line (see scan_options.h): CLI11 splits the words and
// knows the options; every value is then read whole here, so that a slip is
// refused with a message instead of running as something else.
#include "scan_options.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "keywordtext.h"
#include "output.h"

namespace scan {

namespace {

using Refused = std::invalid_argument;

// Empty items are kept, so that the callers can refuse them: "1,,2" gives three items with an
// empty one in the middle, "1," gives two, and an empty text gives one empty item. The result
// therefore has at least one item, and a list parser that returns has at least one value.
std::vector<std::string> commaSeparated(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// Works on ASCII letters alone, whatever the locale, so the bytes of a UTF-8 file name pass
// through unchanged.
std::string lowercase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Where from_chars, which takes no '+', starts on a number: after one leading
// '+' that a digit or point follows (tesk's atoi and atof read "+3" as 3).
const char* numberStart(const std::string& text) {
    // The sign is skipped only before a digit or a point, so "+-3" and "++3" keep their plus and
    // are refused by from_chars. The cast is needed because isdigit is undefined for a negative
    // char.
    const bool plus = text.size() > 1 && text[0] == '+' && (std::isdigit(static_cast<unsigned char>(text[1])) ||
                                                            text[1] == '.');
    return text.data() + (plus ? 1 : 0);
}

// from_chars stops at the first character that does not fit and skips no blanks, so comparing its
// end with the text's end is what refuses "3x", "2.5" and " 3". A number too large for long long
// sets r.ec and is refused as well. The value is meaningful only when the result is true.
bool wholeInteger(const std::string& text, long long& value) {
    auto r = std::from_chars(numberStart(text), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The finite test is needed because from_chars reads "inf" and "nan" as numbers. Exponents are
// accepted, so "1e-3" is a whole number here though not for wholeInteger.
bool wholeDouble(const std::string& text, double& value) {
    auto r = std::from_chars(numberStart(text), text.data() + text.size(), value, std::chars_format::general);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

// Both bounds belong to the allowed range. The order of the tests matters: value is uninitialised
// until wholeInteger succeeds, and the short circuit keeps it from being compared before that.
// Callers that cast the result to int rely on highest being at most INT_MAX.
long long integerIn(const std::string& item, long long lowest, long long highest) {
    long long value;
    if (!wholeInteger(item, value) || value < lowest || value > highest)
        throw Refused("'" + item + "' is not an integer from " + std::to_string(lowest) + " to " +
                      std::to_string(highest));
    return value;
}

// The first bad item refuses the whole list; nothing is dropped, sorted or merged, so
// "0.1,0.05,0.1" stays three values in that order. Rates set atMostOne, which allows 1 itself,
// while multiples of a standard deviation have no upper limit here.
std::vector<double> positiveList(const std::string& text, bool atMostOne) {
    std::vector<double> values;
    for (const std::string& item : commaSeparated(text)) {
        double v;
        if (!wholeDouble(item, v) || v <= 0 || (atMostOne && v > 1))
            throw Refused("'" + item + "' is not a number " + (atMostOne ? "in (0, 1]" : "above 0") +
                          "; a list is comma-separated, as 0.05,0.1");
        values.push_back(v);
    }
    return values;
}

tesk::norm normNamed(const std::string& word) {
    const std::string w = lowercase(word);
    if (w == "euclidean") return tesk::EUCLIDEAN;
    if (w == "max") return tesk::MAX;
    // The three words mean one norm: tesk's constant for the Manhattan distance is MIN, so "min"
    // is a synonym here and not a minimum over the coordinates.
    if (w == "manhattan" || w == "min" || w == "l1") return tesk::MIN;
    if (w == "op") return tesk::OP;
    throw Refused("'" + word + "' is no norm; use euclidean, max, manhattan (or min, l1) or op");
}

Delimiter delimiterNamed(const std::string& word) {
    const std::string w = lowercase(word);
    if (w == "tab" || w == "\t") return Delimiter::Tab;
    if (w == "comma" || w == ",") return Delimiter::Comma;
    if (w == "semicolon" || w == ";") return Delimiter::Semicolon;
    if (w == "space" || w == "whitespace" || w == " ") return Delimiter::Whitespace;
    throw Refused("'" + word + "' is no delimiter; use tab, comma, semicolon or whitespace");
}

Format formatNamed(const std::string& word) {
    const std::string w = lowercase(word);
    if (w == "tsv") return Format::TSV;
    if (w == "csv") return Format::CSV;
    if (w == "json") return Format::JSON;
    throw Refused("'" + word + "' is no format; use tsv, csv or json");
}

bool endsWith(const std::string& text, const std::string& end) {
    // The length test comes first because the subtraction is unsigned: with a text shorter than
    // the ending it would wrap to a huge position.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const char* formatName(Format format) { return format == Format::CSV ? "csv" : format == Format::JSON ? "json" : "tsv"; }

// The format a table file's name asks for (.csv, .json, .tsv or .txt in any
// case); false for any other name.
bool formatOfName(const std::string& name, Format& format) {
    // When the result is false, format is left as it was, so a caller must either fill in a
    // fallback itself or not read the variable.
    const std::string lower = lowercase(name);
    if (endsWith(lower, ".csv")) format = Format::CSV;
    else if (endsWith(lower, ".json")) format = Format::JSON;
    else if (endsWith(lower, ".tsv") || endsWith(lower, ".txt")) format = Format::TSV;
    else return false;
    return true;
}

// dump throws a type_error on bytes that are not UTF-8, so the test is made by the JSON library's
// own serialiser and needs no second definition of valid text here. The dumped string itself is
// thrown away.
bool validUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// A picture's file is named .png unless it is a device or a pipe (/dev/stdout).
bool pictureNameFits(const std::string& name) { return writtenInto(name) || endsWith(lowercase(name), ".png"); }

// CLI11's own refusals reworded to name the option and what would work; any
// other is kept as CLI11 words it.
std::string parseRefusal(const CLI::ParseError& error) {
    // Both rewordings match the exact wording of CLI11's messages. Should that wording differ,
    // neither test fits and the text falls through to the last line, less helpful but still
    // correct.
    const std::string text = error.what();
    const std::string override = " was given a disallowed flag override";
    if (endsWith(text, override)) {
        const std::string name = text.substr(0, text.size() - override.size());
        // CLI11 names the flag without its dashes, so they are put back by length: "q" becomes
        // "-q" and "header" becomes "--header".
        const std::string flag = (name.size() == 1 ? "-" : "--") + name;
        return flag + " takes no value; give " + flag + " alone (see tesk-scan --help)";
    }
    // "--threshold: 1 required LIST missing"
    const size_t colon = text.find(": 1 required ");
    if (colon != std::string::npos && endsWith(text, " missing")) {
        // Cuts the value's type name out of the message: from "--threshold: 1 required LIST
        // missing" it takes LIST and gives "--threshold needs a value (LIST)". The 8 is the length
        // of " missing", which the test above has found at the end.
        const size_t type = colon + std::string(": 1 required ").size();
        return text.substr(0, colon) + " needs a value (" + text.substr(type, text.size() - 8 - type) +
               "); see tesk-scan --help";
    }
    return text + " (see tesk-scan --help)";
}

// The embedding's table modes exclude one another and the correlation sum,
// and run over whole series of one file each; -m auto and -t auto choose
// what a run or a mode would otherwise be given.
void checkEmbeddingModes(ScanSettings& s, const CLI::App& app, bool suggest, bool ami, bool fnn, bool cao,
                         bool dimension, int ways) {
    const std::pair<bool, EmbeddingTable> modes[] = {{suggest, EmbeddingTable::Suggest},
                                                     {ami, EmbeddingTable::MutualInformation},
                                                     {fnn, EmbeddingTable::FalseNearest},
                                                     {cao, EmbeddingTable::Cao},
                                                     {dimension, EmbeddingTable::CorrelationDimension}};
    // Booleans count as 0 or 1 in this sum, and a lag profile counts as given from lag 0 on. The
    // loop also stores the mode it meets; with two modes on, the later would overwrite the
    // earlier, but the refusal below then ends the parse before the setting is used.
    int given = s.correlationSum + (s.lagProfile >= 0);
    for (const auto& [on, mode] : modes)
        if (on) s.embeddingTable = mode, ++given;
    if (given > 1)
        throw Refused("--correlation-sum, --lag-profile, --suggest-embedding, --ami, --fnn, --cao and "
                      "--correlation-dimension exclude one another; give one");
    const EmbeddingTable mode = s.embeddingTable;
    if (mode == EmbeddingTable::None) return;
    // The chain may stop at the first flag that is on, because at this point exactly one is: the
    // count has excluded two, and the return above has excluded none.
    const std::string name = suggest ? "--suggest-embedding" : ami ? "--ami" : fnn ? "--fnn" : cao ? "--cao"
                                                                                         : "--correlation-dimension";
    if (s.kind != tesk::RP) throw Refused(name + " reads one series; leave out --cross and --joint");
    if (s.window > 0) throw Refused(name + " runs over the whole series; leave out --window");
    if (app.count("--surrogates")) throw Refused(name + " has no surrogate test; leave out --surrogates");
    if (!s.png.empty()) throw Refused(name + " writes a table; leave out --png");
    if (s.network || !s.nodes.empty()) throw Refused(name + " has no network; leave out --network and --nodes");
    if (s.autoM) throw Refused("-m auto chooses m for runs; " + name + " takes no -m auto");
    // The correlation dimension is handled first and returns early, since it differs from the
    // other tables in what it accepts: it may take a list of thresholds and needs -m, both of
    // which are refused further down.
    if (mode == EmbeddingTable::CorrelationDimension) {
        if (!s.rates.empty() || !s.spreads.empty())
            throw Refused("--correlation-dimension takes thresholds (--threshold) or none, not --rate or --threshold-sd");
        if (s.norm == tesk::OP) throw Refused("--correlation-dimension needs distances; order patterns have none");
        // The default range is filled in only when -m was not given. An explicit -m 5 is kept and
        // then refused as too short, instead of being widened to 1:10 without a word.
        if (app.count("--dimension") == 0) s.m = integerList("1:10", 1);
        if (s.m.size() < 2) throw Refused("--correlation-dimension needs a range of m, as -m 1:10 (K2 compares m with m+1)");
        // The rule is on the values and not on how they were written: "1,2,3" passes like 1:3,
        // while 1:9:2 and "3,2" are refused, as neighbouring entries must differ by exactly one
        // for K2 to compare them.
        for (size_t k = 1; k < s.m.size(); ++k)
            if (s.m[k] != s.m[k - 1] + 1) throw Refused("--correlation-dimension takes -m as a range first:last, as 1:10");
        return;
    }
    // ways counts how many of the four threshold options were given. Modes that reach this point
    // find their delays and dimensions from the series itself, so one threshold option is already
    // too many.
    if (ways > 0)
        throw Refused(name + " needs no threshold; leave out --threshold, --rate, --threshold-sd and --neighbours");
    if (mode == EmbeddingTable::FalseNearest && s.norm != tesk::EUCLIDEAN && s.norm != tesk::MAX)
        throw Refused("--fnn takes the euclidean or the max norm (-n max)");
    // A norm is refused here only if the user named it. Without -n the setting holds its default,
    // which must not be mistaken for a wish that contradicts the mode; the setting itself is not
    // changed.
    if (mode == EmbeddingTable::Cao && app.count("--norm") && s.norm != tesk::MAX)
        throw Refused("--cao uses the maximum norm; leave out -n or give -n max");
    if (app.count("--dimension") && mode != EmbeddingTable::CorrelationDimension)
        throw Refused(name + " tries m = 1 .. --max-dimension; leave out -m");
    // An empty or longer list is never produced by leaving -t out or by -t auto, which stores a
    // single placeholder; two or more values come from an explicit list or range.
    if ((mode == EmbeddingTable::MutualInformation || mode == EmbeddingTable::Suggest) && s.t.size() > 1)
        throw Refused(name + " takes at most one -t (the delay of its dimension estimates)");
}

const char* const description =
    "Recurrence quantification analysis of time series, for scans over parameters:\n"
    "one table row per file and parameter set, on standard output or in a file.";

}  // namespace

// Expands a comma-separated mix of numbers and ranges in the order written, keeping duplicates:
// "5,1:10:4" gives 5, 1, 5, 9. The lower limit applies to both ends of a range as well as to
// single numbers, and the upper limit of INT_MAX is what makes the casts to int exact.
std::vector<int> integerList(const std::string& text, int lowest) {
    std::vector<int> values;
    for (const std::string& item : commaSeparated(text)) {
        size_t colon = item.find(':');
        if (colon == std::string::npos) {
            values.push_back(static_cast<int>(integerIn(item, lowest, INT_MAX)));
            continue;
        }
        size_t second = item.find(':', colon + 1);
        const long long first = integerIn(item.substr(0, colon), lowest, INT_MAX);
        // The second part runs up to the second colon, or to the end if there is none. A third
        // colon stays inside the step's text, where integerIn refuses it, and an empty part, as in
        // "1:", is refused in the same way.
        const long long last = integerIn(item.substr(colon + 1, second == std::string::npos ? std::string::npos
                                                                                             : second - colon - 1),
                                         lowest, INT_MAX);
        // A step of at least 1 is what makes the loop below end.
        const long long step = second == std::string::npos ? 1 : integerIn(item.substr(second + 1), 1, INT_MAX);
        if (last < first)
            throw Refused("the range '" + item + "' runs backwards; write first:last[:step] with first <= last");
        // A range holds (last - first) / step + 1 values, so the test with >= admits exactly
        // 100000: 1:100000 has the quotient 99999 and passes, 1:100001 is refused. It stands
        // before the loop so that a slip in a number does not fill the memory. The limit is per
        // range, not for the whole list.
        if ((last - first) / step >= 100000)
            throw Refused("the range '" + item + "' has more than 100000 values; use a larger step");
        // v is a long long so that the last addition may step beyond INT_MAX without overflowing;
        // the loop then ends and the larger value is not stored.
        for (long long v = first; v <= last; v += step) values.push_back(static_cast<int>(v));
    }
    return values;
}

// Numbers and header names leave here alike as strings, so "2:4,temp" gives "2", "3", "4", "temp".
// A name with a colon, such as "a:b", survives because a range may consist of digits, colons and
// plus signs alone. Such a range obeys the rules of integerList, so "5:2" and "0:3" are refused.
std::vector<std::string> columnList(const std::string& text) {
    std::vector<std::string> columns;
    for (const std::string& item : commaSeparated(text)) {
        if (item.empty()) throw Refused("an empty column; give numbers from 1 or header names, as 2,3");
        // A range of numbers (2:3, 1:9:2); any other word is a header name.
        if (item.find(':') != std::string::npos && item.find_first_not_of("0123456789:+") == std::string::npos) {
            for (int k : integerList(item, 1)) columns.push_back(std::to_string(k));
            continue;
        }
        columns.push_back(item);
    }
    return columns;
}

std::vector<float> thresholdList(const std::string& text) {
    std::vector<float> values;
    for (const std::string& item : commaSeparated(text)) {
        double v;
        if (!wholeDouble(item, v))
            throw Refused("'" + item + "' is not a number; a list is comma-separated, as 0.05,0.1");
        // Zero is tested before the negative values to give it its own message: a likely cause is
        // a decimal comma, as "0,1" arrives here as the two items 0 and 1.
        if (v == 0) throw Refused("threshold 0 gives no recurrence; for one tenth write 0.1");
        if (v < 0) throw Refused("'" + item + "' is negative; a threshold is above 0");
        // As tesk reads -e: the nearest double, then the nearest float.
        const float e = static_cast<float>(v);
        // These two tests catch what the ones on the double cannot: 1e39 is a finite double but
        // infinite as a float, and 1e-50 is above 0 but becomes 0. Past them, a stored threshold
        // is finite and above 0.
        if (std::isinf(e)) throw Refused("'" + item + "' is beyond the range of a float (at most 3.4e38)");
        if (e == 0) throw Refused("'" + item + "' rounds to 0 as a float; threshold 0 gives no recurrence; the smallest is 1.4e-45");
        values.push_back(e);
    }
    return values;
}

// File names and option words end up in messages, and a line feed in one would split the message
// over two lines. Bytes from 0x80 up stay, so UTF-8 names remain readable; the cast keeps such
// bytes from counting as negative and so as below 0x20.
std::string oneLine(std::string message) {
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return message;
}

std::string versionText() {
    std::string revision = reduceKeywordText("$Revision: 1.13z $");
    while (!revision.empty() && revision.back() == ' ') revision.pop_back();  // the keyword's closing blank
    return "tesk-scan (tesk " + revision + ")";
}

// Works in three steps: CLI11 sorts the words into strings and flags, the option lambda turns each
// string into its setting, and then the settings are checked against one another. A refusal gives
// status 2 and an error line, help and version give text in out, and run is set on the last path
// alone. The words in args must come without the program's name, which would count as an input
// file.
ParseOutcome parseOptions(const std::vector<std::string>& args) {
    ParseOutcome outcome;
    ScanSettings& s = outcome.settings;
    CLI::App app(description, "tesk-scan");
    // The last occurrence of an option wins, as for tesk; a flag takes no value
    // (--header=no would otherwise mean the opposite of what it reads like).
    app.allow_extras();
    // Defaults are copied into an option when it is added, so this line has to stand before the
    // add_option and add_flag calls to reach them.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
    app.set_help_flag("-h,--help", "Print this help text and exit");
    bool version = false;
    app.add_flag("--version", version, "Print the version and exit");

    // Values are collected as raw text even where a number is wanted, which leaves CLI11 nothing
    // to convert. An empty string here means either not given or given as empty; app.count tells
    // the two apart.
    std::string cross, joint, delimiter, columns, columns2, normalize, threshold2, rate2, norm, m, t, w, lmin, vmin,
        threshold, rate, spread, neighbours, window, step, format, size, threads, maxDelay, boxes, maxDimension, convention,
        surrogateKind, surrogateCount, seed, blockLength, twinDistance, lagProfile, wmin, trendMargin,
        bootstrap, alpha, bandSample;
    bool innerWhiteLines = false;
    bool header = false, noHeader = false, progress = false, quiet = false;
    bool suggest = false, ami = false, fnn = false, cao = false, dimension = false;
    app.add_option("files", s.files, "Input files; - is standard input")->type_name("FILE");
    app.add_option("--cross", cross, "Cross recurrence plot against FILE (the same columns, or those of -C)")->type_name("FILE");
    app.add_option("--joint", joint, "Joint recurrence plot with FILE (the same columns, or those of -C)")->type_name("FILE");
    app.add_option("-d,--delimiter", delimiter, "tab, comma, semicolon or whitespace; default: detected")
        ->type_name("NAME");
    app.add_flag("--header", header, "The first line is a header");
    app.add_flag("--no-header", noHeader, "The first line is data");
    app.add_option("-c,--columns", columns, "Columns by number (from 1), range or header name, as 2,3 or 2:3; default: all")
        ->type_name("LIST");
    app.add_option("-C,--columns2", columns2,
                   "Columns of the --cross or --joint FILE (as many as -c for --cross); default: as -c")
        ->type_name("LIST");
    // The two spellings name one option, so app.count("--normalize") also finds --normalise, and
    // later checks need to ask for one of them only. The same holds for --neighbours and
    // --neighbors.
    app.add_option("--normalize,--normalise", normalize,
                   "zscore, unit or none: each series and column on its own, before all else; default none")
        ->type_name("NAME");
    app.add_option("-n,--norm", norm, "euclidean, max, manhattan (min, l1) or op; default euclidean")
        ->type_name("NAME");
    app.add_option("-m,--dimension", m, "Embedding dimension: N, list or first:last[:step], or auto; default 1")
        ->type_name("LIST");
    app.add_option("-t,--delay", t, "Embedding delay, or auto; default 1")->type_name("LIST");
    app.add_option("-w,--theiler", w, "Theiler window (0 counts every pair); default 1")->type_name("LIST");
    app.add_option("--lmin", lmin, "Minimal diagonal line; default 2")->type_name("LIST");
    app.add_option("--vmin", vmin, "Minimal vertical line; default 2")->type_name("LIST");
    app.add_option("-e,--threshold", threshold, "Threshold(s) above 0, as 0.05,0.1 (one sweep)")->type_name("LIST");
    app.add_option("--threshold2", threshold2,
                   "--joint: the second series' own threshold(s), paired with -e one by one")
        ->type_name("LIST");
    app.add_option("-r,--rate", rate,
                   "Recurrence rate(s) above 0, at most the counted pairs over Nemb^2 (1 - 1/Nemb at -w 1): the exact threshold for each; with --rate2, the first series' own rate")
        ->type_name("LIST");
    app.add_option("--rate2", rate2,
                   "--joint: the second series' own rate(s), paired with -r one by one; each series at its own threshold")
        ->type_name("LIST");
    app.add_option("--threshold-sd", spread,
                   "Threshold k times the standard deviation of the series (under --joint: of each series)")
        ->type_name("K");
    app.add_option("--neighbours,--neighbors", neighbours,
                   "Each column its own threshold: the float above the distance of its K-th nearest counted "
                   "neighbour (at least K recurrence points per column; an asymmetric plot)")
        ->type_name("K");
    app.add_option("--window", window, "Windows of W embedded vectors along the series")->type_name("W");
    app.add_option("--step", step, "Embedded vectors between window starts; default W")->type_name("S");
    app.add_flag("--correlation-sum", s.correlationSum,
                 "Correlation sum table: the thresholds given, or 64 spaced evenly in log");
    app.add_flag("--more-measures", s.moreMeasures,
                 "Add W, W_max, W_div, W_entr, T1_entr, T2_entr, RPDE, MRT, NMPRT, NRLINE, TREND (one more pass), "
                 "then DET, L, L_max, L_entr with border lines discarded (_dibo), counted as the longest line (_censi) "
                 "or kept as the longest one alone (_kelo)");
    app.add_option("--wmin", wmin, "Shortest white vertical line of --more-measures; default 1")->type_name("N");
    app.add_option("--trend-margin", trendMargin,
                   "Share of Nemb left out at the far end of TREND's diagonals, in [0, 1); default 0.1")
        ->type_name("F");
    app.add_flag("--inner-white-lines", innerWhiteLines,
                 "--more-measures: leave out the white lines that touch a column's first or last row");
    app.add_option("--lag-profile", lagProfile,
                   "Lag profile table: RR, DET and L of each diagonal, lags -L..L (CRP) or 0..L")
        ->type_name("L");
    app.add_flag("--suggest-embedding", suggest,
                 "Table of the suggested delay (each rule) and dimension (each rule), the chosen pair marked");
    app.add_flag("--ami", ami, "Table of the auto mutual information and autocorrelation per delay and column");
    app.add_flag("--fnn", fnn, "Table of the false nearest neighbours per m (euclidean, or -n max)");
    app.add_flag("--cao", cao, "Table of Cao's E1 and E2 per m (maximum norm)");
    app.add_flag("--correlation-dimension", dimension, "Table of D2 and K2 per m of the -m range, with the scaling region");
    app.add_option("--max-delay", maxDelay, "Delays 0 .. N of --ami and of choosing t; default 100")->type_name("N");
    app.add_option("--boxes", boxes, "Boxes per axis of the mutual information; default 16")->type_name("B");
    app.add_option("--max-dimension", maxDimension, "m = 1 .. M of --fnn, --cao and choosing m; default 10")
        ->type_name("M");
    app.add_option("--convention", convention, "--correlation-dimension: tesk (counted pairs) or nolds")
        ->type_name("NAME");
    app.add_flag("--network", s.network,
                 "Recurrence network of each row: edges, density, transitivity, global_clustering, assortativity, "
                 "degree_mean, degree_max");
    app.add_flag("--paths", s.paths,
                 "With --network or --nodes: shortest paths (path_length_connected, path_length_all, diameter; "
                 "closeness, betweenness per node)");
    app.add_option("--nodes", s.nodes, "Write the network's nodes (degree, triangles, clustering) to FILE (one parameter set)")
        ->type_name("FILE");
    app.add_option("--surrogates", surrogateKind,
                   "Test every measure against surrogates: shuffle, circular, block, ft, aaft, iaaft or twin")
        ->type_name("KIND");
    app.add_option("--surrogate-count", surrogateCount,
                   "Surrogates per run; default 19 (19 allow a one-sided test at 5 %, 39 a two-sided one)")
        ->type_name("M");
    app.add_option("--seed", seed, "Seed of the surrogates (the same seed, the same surrogates); default 0")
        ->type_name("S");
    app.add_option("--block-length", blockLength, "Data points per block of block surrogates")->type_name("L");
    app.add_option("--twin-distance", twinDistance,
                   "Twin surrogates: twins lie more than D vectors apart; default 7 (0: any two vectors)")
        ->type_name("D");
    app.add_flag("--bands", s.bands,
                 "With --window: the line bootstrap's band of DET, L, LAM and TT on every window row");
    app.add_option("--bootstrap", bootstrap, "Resamples of the band; default 500")->type_name("N");
    app.add_option("--alpha", alpha, "The band holds 1 - alpha of the resamples; default 0.05")->type_name("A");
    app.add_option("--band-sample", bandSample,
                   "Lines per resample: window (a window's mean count, the default) or pooled (all)")
        ->type_name("NAME");
    app.add_option("--surrogate-table", s.surrogateTable, "Write each surrogate's measures, one row each, to FILE")
        ->type_name("FILE");
    app.add_option("-o,--output", s.output, "Write the table to FILE instead of standard output; its format follows a name ending in .csv, .json, .tsv or .txt")->type_name("FILE");
    app.add_option("-f,--format", format, "tsv, csv or json; default: from the name of -o, else tsv")->type_name("NAME");
    app.add_option("--png", s.png, "Draw the recurrence plot into FILE (one parameter set)")->type_name("FILE");
    app.add_option("--size", size, "Largest picture side in pixels; default 1000")->type_name("PIXELS");
    app.add_flag("--distances", s.distances, "With --png: draw the distance plot (viridis)");
    app.add_flag("--absolute-grey", s.absoluteGrey,
                 "With --png: a block's grey is its share of recurrent pairs (default: scaled to the largest share)");
    app.add_flag("--progress", progress, "Show the progress bar even when standard error is no terminal");
    app.add_flag("-q,--quiet", quiet, "No progress bar");
    app.add_option("-j,--threads", threads, "Worker threads; default: all cores")->type_name("N");
    app.footer("Rows are ordered by file, m, t, w, threshold, window, lmin, vmin (the last varying fastest).\n"
               "With --surrogates each row gains, per measure X, the rank-test p-values p_X (X larger than\n"
               "in the surrogates), p_low_X (smaller) and p_two_X (two-sided), p = (1 + #{surrogates at or\n"
               "beyond X}) / (M + 1), and the surrogates' quantiles q025_X, q50_X, q975_X. 19 surrogates\n"
               "allow a one-sided test at 5 % (p = 0.05 at best), 39 a two-sided one. A cross or joint\n"
               "plot's second series is replaced by its surrogates. The columns of --more-measures and\n"
               "--network are tested too, each surrogate measured as the data. Twin surrogates walk over the\n"
               "twins of the replaced series' own plot (identical columns, self-pairs included) at the run's\n"
               "threshold; with --rate at the threshold that series needs for the rate, each surrogate at its own.\n"
               "See tesk-scan(1).");

    try {
        // CLI11's parse for a vector takes the words from its back, so they have to be handed over
        // in reverse. In their original order an option's value would be read before the option.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
        // Collected rather than refused by CLI11, which would list them backwards.
        std::vector<std::string> unknown;
        for (const std::string& word : app.remaining())
            if (word != "--") unknown.push_back(word);  // CLI11 keeps the end of options among the extras
        // With extras allowed, a misspelt option does not throw but collects here, so without this
        // refusal it would be ignored and the run would go on without it. One message then names
        // the unknown words together, in the order typed.
        if (!unknown.empty()) {
            std::string names;
            for (const std::string& u : unknown) names += " " + u;
            outcome.status = 2;
            outcome.error = oneLine("ERROR: unknown option" + std::string(unknown.size() > 1 ? "s" : "") + names +
                                    "; see tesk-scan --help for the options");
            return outcome;
        }
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to come first; the other way
        // round, --help would be reported as an error with status 2.
        outcome.out = app.help();
        return outcome;
    } catch (const CLI::ParseError& e) {
        outcome.status = 2;
        outcome.error = oneLine("ERROR: " + parseRefusal(e));
        return outcome;
    }
    // Answered after the split but before the values are read, so --version works without an input
    // file and beside a bad value, though not beside an unknown option.
    if (version) {
        outcome.out = versionText() + "\n";
        return outcome;
    }

    // Each value in its own rule; the first refusal ends the parse.
    auto option = [&](const std::string& name, const std::string& value, auto parse) {
        // An option left out keeps the setting's default. One given with an empty value is still
        // parsed, so that --threshold "" is refused as not a number instead of passing for absent.
        if (value.empty() && app.count(name) == 0) return;
        try {
            parse(value);
        } catch (const Refused& refused) {
            // Refused is an alias of std::invalid_argument, so a refusal thrown by a library's
            // parser is caught here too. The prefix shows what was typed: --lmin 0 gives "--lmin
            // 0: '0' is not an integer from 1 to 2147483647".
            throw Refused(name + " " + value + ": " + refused.what());
        }
    };
    try {
        // CLI11 gives an option its next word whatever it is, so that a file
        // name left out would take the following option's name instead.
        const std::pair<const char*, const std::string*> fileOptions[] = {
            {"--cross", &cross}, {"--joint", &joint}, {"--output", &s.output}, {"--png", &s.png},
            {"--surrogate-table", &s.surrogateTable}, {"--nodes", &s.nodes}};
        // A lone "-" passes through the length test, since it can stand for a standard stream. A
        // longer word that starts with a dash is refused, even if it names no known option.
        for (const auto& [name, file] : fileOptions)
            if (file->size() > 1 && (*file)[0] == '-')
                throw Refused(std::string(name) + " " + *file + ": '" + *file +
                              "' is an option, not a file name; give the file after " + name + " (./" + *file +
                              " for a file of that name)");
        if (s.files.empty()) throw Refused("no input file given; name one or more files, or - for standard input");
        if (!cross.empty() && !joint.empty()) throw Refused("--cross and --joint exclude each other; give one");
        if (app.count("--cross")) {
            s.secondFile = cross;
            s.kind = tesk::CRP;
        }
        if (app.count("--joint")) {
            s.secondFile = joint;
            s.kind = tesk::JRP;
        }
        if (header && noHeader) throw Refused("--header and --no-header exclude each other; give one");
        // With neither flag the reader has to detect a header. Both at once were refused on the
        // line before, so the order of this chain decides nothing.
        s.read.header = header ? HeaderMode::Present : noHeader ? HeaderMode::Absent : HeaderMode::Detect;
        option("--delimiter", delimiter, [&](const std::string& v) { s.read.delimiter = delimiterNamed(v); });
        option("--columns", columns, [&](const std::string& v) { s.read.columns = columnList(v); });
        option("--columns2", columns2, [&](const std::string& v) { s.secondColumns = columnList(v); });
        option("--normalize", normalize, [&](const std::string& v) {
            // The inner handler replaces the library's message by one that lists the words
            // accepted here; the new refusal then passes through the option lambda, which puts the
            // option and its value in front.
            try {
                s.normalization = recurrence::normalizationNamed(v);
            } catch (const std::invalid_argument&) {
                throw Refused("'" + v + "' is no normalisation; use zscore, unit or none");
            }
        });
        option("--norm", norm, [&](const std::string& v) { s.norm = normNamed(v); });
        // auto: the suggestion for each input file; one value, not one of a list.
        auto automatic = [](const std::string& v, const char* flag) {
            // The word counts in any case. The second test exists for the sake of the message:
            // "1,auto" would otherwise reach integerList and be refused merely as not an integer.
            if (lowercase(v) == "auto") return true;
            if (lowercase(v).find("auto") != std::string::npos)
                throw Refused(std::string(flag) + " auto stands alone, not in a list; give " + flag + " auto or numbers");
            return false;
        };
        option("--dimension", m, [&](const std::string& v) {
            s.autoM = automatic(v, "-m");
            // The single 0 is a placeholder. It keeps the list at one entry, so that later checks
            // for exactly one m hold with auto as well, and it cannot be mistaken for a user's
            // value, since integerList refuses anything below 1 here. The delay does the same.
            s.m = s.autoM ? std::vector<int>{0} : integerList(v, 1);
        });
        option("--delay", t, [&](const std::string& v) {
            s.autoT = automatic(v, "-t");
            // Records that the user chose the delay, which the list alone cannot show: -t 1 and
            // the default leave the same value in it.
            s.delayGiven = !s.autoT;
            s.t = s.autoT ? std::vector<int>{0} : integerList(v, 1);
        });
        option("--max-delay", maxDelay, [&](const std::string& v) { s.maxDelay = static_cast<int>(integerIn(v, 1, 1000000)); });
        option("--boxes", boxes, [&](const std::string& v) { s.boxes = static_cast<int>(integerIn(v, 2, 1024)); });
        option("--max-dimension", maxDimension, [&](const std::string& v) {
            s.maxDimension = static_cast<int>(integerIn(v, 1, 100));
        });
        option("--convention", convention, [&](const std::string& v) {
            const std::string word = lowercase(v);
            if (word == "tesk") s.convention = recurrence::DimensionSettings::COUNTED_PAIRS;
            else if (word == "nolds") s.convention = recurrence::DimensionSettings::NOLDS;
            else throw Refused("'" + v + "' is no convention; use tesk (counted pairs) or nolds");
        });
        // The Theiler window may be 0, unlike the line lengths below, because 0 is a meaningful
        // choice: it counts the pairs of a point with itself too.
        option("--theiler", w, [&](const std::string& v) { s.w = integerList(v, 0); });
        option("--lmin", lmin, [&](const std::string& v) { s.lmin = integerList(v, 1); });
        option("--vmin", vmin, [&](const std::string& v) { s.vmin = integerList(v, 1); });
        option("--threshold", threshold, [&](const std::string& v) { s.thresholds = thresholdList(v); });
        option("--threshold2", threshold2, [&](const std::string& v) { s.thresholds2 = thresholdList(v); });
        option("--rate", rate, [&](const std::string& v) { s.rates = positiveList(v, true); });
        option("--rate2", rate2, [&](const std::string& v) { s.rates2 = positiveList(v, true); });
        option("--threshold-sd", spread, [&](const std::string& v) { s.spreads = positiveList(v, false); });
        option("--neighbours", neighbours, [&](const std::string& v) { s.neighbours = integerIn(v, 1, INT64_MAX); });
        option("--window", window, [&](const std::string& v) { s.window = integerIn(v, 1, INT64_MAX); });
        option("--step", step, [&](const std::string& v) { s.step = integerIn(v, 1, INT64_MAX); });
        // Capped at INT_MAX, not at the range of long long, because long has 32 bits on some
        // platforms and the cast has to keep the value.
        option("--wmin", wmin, [&](const std::string& v) { s.more.w_min = static_cast<long>(integerIn(v, 1, INT_MAX)); });
        option("--trend-margin", trendMargin, [&](const std::string& v) {
            double share;
            // 0 is allowed and 1 is not, as a margin of 1 would leave out the whole of Nemb.
            // wholeDouble comes first, since share has no value until it succeeds.
            if (!wholeDouble(v, share) || !(share >= 0 && share < 1))
                throw Refused("'" + v + "' is not a share of Nemb in [0, 1), as 0.1");
            s.more.trendMargin = share;
        });
        // The flag is phrased as leaving lines out and the setting as keeping them, hence the
        // negation; without the flag, border lines count.
        s.more.borderWhiteLines = !innerWhiteLines;
        // Lag 0 is a valid request, so 0 cannot mean "not given"; the later tests therefore ask
        // for lagProfile >= 0 and not for a value other than 0.
        option("--lag-profile", lagProfile, [&](const std::string& v) { s.lagProfile = integerIn(v, 0, INT64_MAX); });
        option("--format", format, [&](const std::string& v) { s.format = formatNamed(v); });
        Format named;
        // Has to follow the parsing of --format, which it may complete or contradict. With -o
        // out.csv alone the format becomes CSV; adding -f json is refused, as the name and the
        // content would disagree; -o table.dat says nothing, so -f or the default stands. named is
        // read only after formatOfName has set it.
        if (!s.output.empty() && formatOfName(s.output, named)) {
            if (app.count("--format") == 0) s.format = named;
            else if (s.format != named)
                throw Refused("--format " + format + ": the table file " + s.output + " is named ." +
                              formatName(named) + "; give -f " + formatName(named) + " or name the file ." +
                              formatName(s.format));
        }
        // Checked before the run, as the JSON writer cannot hold such a name.
        if (s.format == Format::JSON) {
            std::vector<std::string> names = s.files;
            if (!s.secondFile.empty()) names.push_back(s.secondFile);
            for (const std::string& name : names)
                if (!validUtf8(name))
                    throw Refused("--format json: the file name " + name +
                                  " is not UTF-8 text, which JSON cannot hold; rename the file, or write -f tsv or -f csv");
        }
        if (!s.png.empty() && !pictureNameFits(s.png))
            throw Refused("--png " + s.png + ": the picture is a PNG file; name it .png (as " + s.png +
                          ".png), or give a device or pipe such as /dev/stdout");
        option("--size", size, [&](const std::string& v) { s.size = integerIn(v, 1, 100000); });
        option("--threads", threads, [&](const std::string& v) { s.threads = static_cast<int>(integerIn(v, 1, 4096)); });
        option("--surrogates", surrogateKind, [&](const std::string& v) {
            s.surrogate.kind = surrogates::kindNamed(v);
            // The default count is set along with the kind, and --surrogate-count is parsed
            // afterwards so that it can replace the 19. In the reverse order a given count would
            // be lost.
            s.surrogateCount = 19;
        });
        option("--surrogate-count", surrogateCount, [&](const std::string& v) {
            s.surrogateCount = integerIn(v, 1, 1000000);
        });
        option("--seed", seed, [&](const std::string& v) {
            // Read as a signed integer from 0 up, so the cast keeps the number as typed; the upper
            // half of the uint64_t range cannot be given.
            s.surrogate.seed = static_cast<uint64_t>(integerIn(v, 0, INT64_MAX));
        });
        option("--block-length", blockLength, [&](const std::string& v) {
            s.surrogate.blockLength = integerIn(v, 1, INT64_MAX);
        });
        option("--twin-distance", twinDistance, [&](const std::string& v) {
            s.surrogate.twinDistance = integerIn(v, 0, INT64_MAX);
        });
        option("--bootstrap", bootstrap, [&](const std::string& v) { s.band.resamples = integerIn(v, 1, 100000000); });
        option("--alpha", alpha, [&](const std::string& v) {
            double a;
            if (!wholeDouble(v, a) || a <= 0 || a >= 1) throw Refused("'" + v + "' is not a number in (0, 1), as 0.05");
            s.band.alpha = a;
        });
        option("--band-sample", bandSample,
               [&](const std::string& v) { s.band.sample = surrogates::bandSampleNamed(lowercase(v)); });
        if (progress && quiet) throw Refused("--progress and --quiet exclude each other; give one");
        s.progress = progress ? ProgressMode::Always : quiet ? ProgressMode::Never : ProgressMode::Terminal;

        // Counts how many of the four ways of choosing a threshold were used, not how many values
        // they hold: -e 0.05,0.1 counts once. A list that is not empty proves its option was
        // given, as the parsers refuse empty items.
        const int ways = !s.thresholds.empty() + !s.rates.empty() + !s.spreads.empty() + (s.neighbours > 0);
        // Runs before the general threshold checks for two reasons: a table mode's own message
        // should come before the general ones, and the checks below read the embeddingTable that
        // it sets, for example to let a table go without a threshold.
        checkEmbeddingModes(s, app, suggest, ami, fnn, cao, dimension, ways);
        if (ways > 1) throw Refused("--threshold, --rate, --threshold-sd and --neighbours exclude one another; give one");
        if (s.norm == tesk::OP && ways > 0)
            throw Refused("--norm op has its own threshold (0.001); leave out --threshold, --rate, --threshold-sd "
                          "and --neighbours");
        // K neighbours give a column its own threshold, so j may be a neighbour of i without the
        // reverse. What needs a symmetric plot or one common threshold is refused in this block.
        if (s.neighbours > 0) {
            if (s.network || !s.nodes.empty())
                throw Refused(std::string(s.network ? "--network" : "--nodes") +
                              ": --neighbours makes the plot asymmetric and a network needs a symmetric one; give "
                              "--rate R for a network of density R instead");
            if (s.correlationSum) throw Refused("--correlation-sum counts at thresholds; leave out --neighbours");
            if (app.count("--surrogates") || s.bands)
                throw Refused(std::string(s.bands ? "--bands" : "--surrogates") +
                              " is not offered with --neighbours; give --threshold or --rate");
            if (!s.png.empty()) throw Refused("--png draws at one threshold; leave out --neighbours");
        }
        if (!s.secondColumns.empty() && s.kind == tesk::RP)
            throw Refused("--columns2 picks the columns of the second series; give --cross FILE or --joint FILE");
        // Compared only if both lists were given, since without one of them the number of columns
        // is not known yet. Ranges have been expanded by now, so 2:4 counts as three columns.
        if (s.kind == tesk::CRP && !s.secondColumns.empty() && !s.read.columns.empty() &&
            s.secondColumns.size() != s.read.columns.size())
            throw Refused("--columns2 picks " + std::to_string(s.secondColumns.size()) + " columns but --columns " +
                          std::to_string(s.read.columns.size()) +
                          "; a cross plot measures distances between vectors of one shape (--joint takes any)");
        const std::pair<const char*, bool> perSeries[] = {{"--threshold2", !s.thresholds2.empty()},
                                                          {"--rate2", !s.rates2.empty()}};
        for (const auto& [name, given] : perSeries)
            if (given && s.kind != tesk::JRP)
                throw Refused(std::string(name) +
                              " is the second series' own of a joint plot; give --joint FILE, or leave it out");
        // An empty first list also differs in length, since the second is not empty here, so one
        // test covers both cases and only the message tells them apart. Two values against three
        // are refused, and a single value is not spread over a longer list.
        if (!s.thresholds2.empty() && s.thresholds.size() != s.thresholds2.size())
            throw Refused(s.thresholds.empty()
                              ? "--threshold2 pairs with --threshold; give --threshold as well"
                              : "--threshold has " + std::to_string(s.thresholds.size()) + " values but --threshold2 " +
                                    std::to_string(s.thresholds2.size()) + "; the lists pair up one by one");
        if (!s.rates2.empty() && s.rates.size() != s.rates2.size())
            throw Refused(s.rates.empty() ? "--rate2 pairs with --rate; give --rate as well"
                                          : "--rate has " + std::to_string(s.rates.size()) + " values but --rate2 " +
                                                std::to_string(s.rates2.size()) + "; the lists pair up one by one");
        const bool picture = !s.png.empty();
        // Four cases may do without a threshold: order patterns have a fixed one, a distance
        // picture shows distances themselves, the correlation sum has a default range, and the
        // embedding tables were checked above. A lag profile is not among them and needs one.
        if (s.norm != tesk::OP && ways == 0 && !(picture && s.distances) && !s.correlationSum &&
            s.embeddingTable == EmbeddingTable::None)
            throw Refused("no threshold given; use --threshold E (as 0.1), --rate R (as 0.05), --threshold-sd K or "
                          "--neighbours K");
        if (s.absoluteGrey && (!picture || s.distances))
            throw Refused("--absolute-grey sets the greys of a recurrence picture; give --png FILE without --distances");
        if (s.distances && !picture) throw Refused("--distances draws into the picture of --png; give --png FILE");
        // A step of 0 stands for "not given", as the parser refuses anything below 1. The check
        // comes before the default on the next line, which makes neighbouring windows touch
        // without overlapping: with --window 500 alone they start at 0, 500, 1000.
        if (s.step > 0 && s.window == 0) throw Refused("--step needs --window W");
        if (s.window > 0 && s.step == 0) s.step = s.window;
        // A joint plot with --threshold-sd has two thresholds as well, though the user gave one
        // number, because the factor is multiplied by the deviation of each series on its own.
        if (s.lagProfile >= 0 && (!s.thresholds2.empty() || !s.rates2.empty() || (s.kind == tesk::JRP && !s.spreads.empty())))
            throw Refused("--lag-profile counts at one threshold for both series; leave out --threshold2 and --rate2 "
                          "(and --threshold-sd, which takes each series' own under --joint)");
        if (s.correlationSum) {
            if (!s.rates.empty()) throw Refused("--correlation-sum takes thresholds (--threshold) or none, not --rate");
            if (s.window > 0) throw Refused("--correlation-sum runs over the whole series; leave out --window");
            if (s.norm == tesk::OP) throw Refused("--correlation-sum needs distances; order patterns have none");
            if (!s.thresholds2.empty() || (s.kind == tesk::JRP && !s.spreads.empty()))
                throw Refused("--correlation-sum counts one distance per pair (a joint plot's larger one) against one "
                              "threshold; leave out --threshold2 and --threshold-sd");
        }
        // The three options would have no effect without --more-measures, so they are refused.
        // Counting occurrences also catches a value equal to the default, such as --wmin 1.
        if ((app.count("--wmin") || app.count("--trend-margin") || innerWhiteLines) && !s.moreMeasures)
            throw Refused(std::string(innerWhiteLines ? "--inner-white-lines"
                                      : app.count("--wmin") ? "--wmin" : "--trend-margin") +
                          " belongs to --more-measures; give --more-measures as well");
        if (s.moreMeasures && (s.correlationSum || s.lagProfile >= 0 || s.embeddingTable != EmbeddingTable::None))
            throw Refused("--more-measures adds columns to the measures of runs; leave out the table mode");
        if (picture) {
            const size_t thresholdCount = s.thresholds.size() + s.rates.size() + s.spreads.size();
            // The threshold count may be 0, for order patterns and distance pictures, but not
            // above 1. The other lists must have exactly one entry, which -m auto and -t auto meet
            // through their placeholder.
            if (s.files.size() != 1 || s.m.size() != 1 || s.t.size() != 1 || s.w.size() != 1 || thresholdCount > 1 ||
                s.window > 0 || s.correlationSum || s.lagProfile >= 0)
                throw Refused("--png draws exactly one parameter set: one file, one m, t, w and threshold, no windows "
                              "and no table mode");
            if (s.distances && s.norm == tesk::OP) throw Refused("--distances: order patterns have no distances");
        }
        if (s.network || !s.nodes.empty()) {
            const std::string name = s.network ? "--network" : "--nodes";
            if (s.kind == tesk::CRP)
                throw Refused(name + ": a cross recurrence plot links two systems' states, not one network's nodes; "
                                     "use an RP or --joint");
            if (s.correlationSum) throw Refused(name + " measures the networks of runs; leave out --correlation-sum");
            if (s.lagProfile >= 0) throw Refused(name + " measures the networks of runs; leave out --lag-profile");
            // Not a repetition of the general threshold check: a distance picture gets past that
            // one without a threshold, so --png FILE --distances --network is refused here.
            if (s.norm != tesk::OP && ways == 0)
                throw Refused(name + " needs the threshold of a run; give --threshold, --rate or --threshold-sd");
        }
        if (s.paths && !s.network && s.nodes.empty())
            throw Refused("--paths measures the paths of a network; give --network or --nodes FILE");
        if (!s.nodes.empty()) {
            // A name ending in .csv, .json, .tsv or .txt decides the format of the node file,
            // independently of the table's. Any other name takes over s.format, which has to be
            // final before this line.
            if (!formatOfName(s.nodes, s.nodesFormat)) s.nodesFormat = s.format;
            const size_t thresholdCount = s.thresholds.size() + s.rates.size() + s.spreads.size();
            if (s.files.size() != 1 || s.m.size() != 1 || s.t.size() != 1 || s.w.size() != 1 || thresholdCount > 1 ||
                s.window > 0)
                throw Refused("--nodes writes the nodes of exactly one network: one file, one m, t, w and threshold, no windows");
        }
        // formatOfName stores the format itself when the ending is known, so the assignment below
        // serves as the fallback for other names.
        if (!s.surrogateTable.empty() && !formatOfName(s.surrogateTable, s.surrogateTableFormat))
            s.surrogateTableFormat = s.format;
        if (app.count("--surrogates") == 0) {
            // These options act on surrogates alone and would otherwise be ignored silently.
            // --seed is not in the list because the bootstrap bands use it too; it has its own
            // check further down.
            for (const char* name : {"--surrogate-count", "--block-length", "--twin-distance", "--surrogate-table"})
                if (app.count(name)) throw Refused(std::string(name) + " needs --surrogates KIND (as --surrogates shuffle)");
        } else {
            if (s.window > 0) throw Refused("--surrogates tests runs of the whole series; leave out --window");
            if (s.norm != tesk::OP && ways == 0)
                throw Refused("--surrogates tests the runs of a threshold; give --threshold, --rate or --threshold-sd");
            if (s.correlationSum) throw Refused("--surrogates tests the measures of runs; leave out --correlation-sum");
            if (s.lagProfile >= 0) throw Refused("--surrogates tests the measures of runs; leave out --lag-profile");
            if (!s.rates2.empty())
                throw Refused("--surrogates finds one joint rate's threshold per surrogate, not one per series; "
                              "leave out --rate2, or give --threshold and --threshold2");
            const bool block = s.surrogate.kind == surrogates::Kind::Block;
            // A block length of 0 means that none was given, since the parser starts at 1. No
            // default is put in its place: the user has to choose it, and giving it with another
            // kind is refused in turn.
            if (block && s.surrogate.blockLength == 0)
                throw Refused("--surrogates block needs --block-length L, the data points per block");
            if (!block && s.surrogate.blockLength > 0)
                throw Refused("--block-length belongs to --surrogates block; leave it out for " +
                              surrogates::kindName(s.surrogate.kind));
            // Asks for the option's presence and not for its value, because a twin distance of 0
            // is a legitimate choice and the setting has a default in any case.
            if (s.surrogate.kind != surrogates::Kind::Twin && app.count("--twin-distance"))
                throw Refused("--twin-distance belongs to --surrogates twin; leave it out for " +
                              surrogates::kindName(s.surrogate.kind));
        }
        if (!s.bands) {
            for (const char* name : {"--bootstrap", "--alpha", "--band-sample"})
                if (app.count(name)) throw Refused(std::string(name) + " needs --bands (with --window W)");
        } else if (s.window == 0) {
            throw Refused("--bands draws the band of windowed runs; give --window W (and --step S)");
        }
        if (app.count("--seed") && !app.count("--surrogates") && !s.bands)
            throw Refused("--seed needs --surrogates KIND or --bands");
        // One --seed serves both the surrogates and the band. The copy is made here, after the
        // parsing, so that the band gets the user's seed or the same default.
        s.band.seed = s.surrogate.seed;
        // With several first files the second one would be needed for each of them, which a stream
        // that is used up after one reading cannot provide. A single file with --cross - passes
        // this test.
        if (s.kind != tesk::RP && s.files.size() > 1 && s.secondFile == "-")
            throw Refused("standard input can be read once; name the second file");
    } catch (const Refused& refused) {
        outcome.status = 2;
        outcome.error = oneLine(std::string("ERROR: ") + refused.what());
        return outcome;
    }
    // Reached only when no check has refused, so a caller can take run as the sign that the
    // settings are complete and agree with one another.
    outcome.run = true;
    return outcome;
}

}  // namespace scan

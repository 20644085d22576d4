// One run of tesk-scan: the command line, the input tables, the analyses of
// every parameter set in row order, then the table and the picture.
#include "scan_run.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <csignal>
#include <iostream>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "embedding_tables.h"
#include "network_table.h"
#include "output.h"
#include "picture.h"
#include "progress_bar.h"
#include "scan_options.h"
#include "significance_table.h"
#include "table_reader.h"
#include "table_writer.h"

namespace scan {

namespace {

// What made the row, where it lies, then the measures as tesk -o writes them.
const std::vector<std::string> resultColumns = {
    "file", "file2", "columns", "columns2", "kind", "norm", "normalize", "m", "t", "w", "lmin", "vmin", "threshold", "threshold2",
    "rate", "rate2", "first_vector", "last_vector", "first_point", "last_point", "N", "Nemb", "nPoints",
    "RR", "DET", "DET_RR", "LAM", "LAM_DET", "L_max", "L", "L_entr", "DIV", "V_max", "TT", "V_entr", "T1", "T2"};

// Names must stay in the order in which the cells are pushed: the ten cells of leading(), then the
// twelve that correlation() adds. Nothing here checks one against the other, so a name moved or
// added alone would shift every value after it under the wrong heading.
const std::vector<std::string> correlationColumns = {
    "file", "file2", "columns", "columns2", "kind", "norm", "normalize", "m", "t", "w", "threshold", "first_vector",
    "last_vector", "first_point", "last_point", "N", "Nemb", "counted_pairs", "nPoints", "RR", "C", "slope"};

// --more-measures: after the measures, before the network and significance columns.
std::vector<std::string> moreColumns() {
    // Names come from the same list that addRows walks for the values, so heading and cells stay
    // in step when a measure is added to that list.
    std::vector<std::string> columns;
    for (const recurrence::MoreMeasureColumn& c : recurrence::moreMeasureColumns()) columns.push_back(c.name);
    return columns;
}

// Ten cells from leading(), then the fifteen that addLagRows pushes, in this order. lmin is a
// column because each lmin gives its own set of lag rows; there is no vmin, as no vertical measure
// is written here.
const std::vector<std::string> lagProfileColumns = {
    "file", "file2", "columns", "columns2", "kind", "norm", "normalize", "m", "t", "w", "lmin", "threshold", "rate",
    "first_vector", "last_vector", "first_point", "last_point", "N", "Nemb", "lag", "counted_pairs", "nPoints", "RR",
    "DET", "L"};

// A refusal that ends the run: its message and exit status.
struct Stop {
    // Passed through oneLine by runScan before it is printed, so it may carry file names and
    // library text as they are.
    std::string message;
    // 2 where the command line itself cannot be honoured, such as standard input named twice; 1
    // where an input, an analysis or a write failed.
    int status;
};

// A library refusal without the name of the function that refused
// ("thresholdForRate: ..."), which means nothing to the user of the command.
std::string withoutFunctionName(const std::string& message) {
    // k ends at the first character that is neither letter nor digit. The casts are needed because
    // the character functions are undefined for negative char values, which bytes outside ASCII
    // can be.
    size_t k = 0;
    while (k < message.size() && std::isalnum(static_cast<unsigned char>(message[k]))) ++k;
    // Three signs together mark a function name: a lower-case start, ": " right behind the word,
    // and a capital inside it. "thresholdForRate: too few pairs" has k = 16, so the text from
    // position 18 is kept; "threshold: too small" has no capital and stays whole.
    const bool named = k > 0 && std::islower(static_cast<unsigned char>(message[0])) &&
                       message.compare(k, 2, ": ") == 0 &&
                       std::any_of(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(k),
                                   [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
    return named ? message.substr(k + 2) : message;
}

const char* kindName(tesk::rptype kind) { return kind == tesk::RP ? "RP" : kind == tesk::CRP ? "CRP" : "JRP"; }

// The text of the norm column. MIN is written as "manhattan", so the cell does not repeat the name
// of the constant.
const char* normName(tesk::norm norm) {
    switch (norm) {
        case tesk::EUCLIDEAN: return "euclidean";
        case tesk::MAX: return "max";
        case tesk::MIN: return "manhattan";
        case tesk::OP: return "op";
    }
    return "";
}

// The name stays as given on the command line, "-" included, since that is what the file column
// shows; the table is already normalised.
struct Input {
    std::string name;
    Table table;
};

// The table of a file, normalised when asked to (each column over the whole series).
Table readInput(const std::string& name, const ReadRequest& request, recurrence::Normalization normalization) {
    // Only messages use the readable name; loadInput gets the original, so "-" still reaches it.
    const std::string shown = name == "-" ? "standard input" : name;
    Table table;
    try {
        table = readTable(shown, loadInput(name), request);
    } catch (const InputError& e) {
        throw Stop{std::string("ERROR: ") + e.what(), 1};
    }
    // Kept apart from the reading above, as it fails with another exception type and its message
    // has to name the normalization that was asked for.
    try {
        table.values = recurrence::normalized(table.values, table.ncols, normalization);
    } catch (const std::invalid_argument& e) {
        throw Stop{"ERROR: " + shown + ": --normalize " + recurrence::normalizationName(normalization) + ": " + e.what(),
                   1};
    }
    return table;
}

// Commas without spaces, and an empty list gives an empty string, which leading() turns into an
// empty cell.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

// Where one row's vectors lie and how many there are.
struct Span {
    // Both ends are inclusive and count from 0. A whole series of 100 points with 96 vectors has
    // vectors 0 to 95, points 0 to 99, N = 100 and Nemb = 96.
    int64_t firstVector, lastVector, firstPoint, lastPoint, N, Nemb;
};

// run() drives everything. For each parameter set analyse() appends finished rows to the table,
// then addBands() and test() widen those same rows at the end. Both find their rows by position,
// counted from the table's size before analyse(), so the order of rows made by analyse() is a
// contract between the three.
class Scan {
public:
    explicit Scan(const ScanSettings& s) : s_(s) {}

    int run() {
        std::vector<Input> inputs;
        // Counts "-" among the first files; the second file can add one more. "- -", or "-"
        // together with "-" as second file, gives 2 and is refused, because the stream would
        // already be used up at the second reading.
        int standardInputs = 0;
        for (const std::string& f : s_.files) standardInputs += f == "-";
        if (standardInputs + (s_.secondFile == "-") > 1)
            throw Stop{"ERROR: standard input can be read once; name the other files", 2};
        refuseOutputsOverInputs();
        for (const std::string& f : s_.files) {
            inputs.push_back({f, readInput(f, s_.read, s_.normalization)});
            noteColumns(inputs.back());
        }
        // Read once and compared with every first file in turn. It stays empty for a plain
        // recurrence plot, where parametersFor does not look at it.
        Table second;
        if (s_.kind != tesk::RP) second = readInput(s_.secondFile, secondRequest(), s_.normalization);

        // An embedding table takes the place of the analyses: its branch in the file loop ends
        // with continue, so no m, t, w loop, window or picture is reached.
        const bool embeddingMode = s_.embeddingTable != EmbeddingTable::None;
        // False when nothing but a picture was asked for. Then analyse() is skipped and no table
        // is written, not even its heading.
        const bool tableWanted = embeddingMode || s_.norm == tesk::OP || s_.correlationSum || s_.lagProfile >= 0 || !s_.thresholds.empty() || !s_.rates.empty() ||
                                 !s_.spreads.empty() || s_.neighbours > 0;
        // Steps for the progress bar: 2 files with 3 values of m, 2 of t and 1 of w make 12, and a
        // picture adds one. Without a table the product counts as 0 and the picture's step is
        // left.
        const int64_t total =
            embeddingMode ? static_cast<int64_t>(inputs.size())
                          : static_cast<int64_t>(inputs.size() * s_.m.size() * s_.t.size() * s_.w.size()) *
                                    (tableWanted ? 1 : 0) + (s_.png.empty() ? 0 : 1);
        // Descriptor 2 is standard error. In Terminal mode the bar is left out when that is
        // redirected to a file or a pipe.
        const bool shown = s_.progress == ProgressMode::Always || (s_.progress == ProgressMode::Terminal && ::isatty(2));
        ProgressBar bar(total, shown);
        int64_t done = 0;

        ResultsTable table;
        // The order of the choices matches analyse(), which also tries the correlation sum before
        // the lag profile, so the heading fits the rows that follow.
        table.columns = embeddingMode ? embeddingColumns(s_.embeddingTable)
                        : s_.correlationSum ? correlationColumns : s_.lagProfile >= 0 ? lagProfileColumns : resultColumns;
        if (s_.moreMeasures)
            for (const std::string& c : moreColumns()) table.columns.push_back(c);
        // Taken before the network, band and significance names are added. The surrogate table
        // uses these names for its data columns. The groups below must be added in the order in
        // which rows gain their cells: network in addRows, bands in addBands, significance in
        // test.
        const std::vector<std::string> dataColumns = table.columns;
        if (s_.network)
            for (const std::string& c : networkColumns(s_.paths)) table.columns.push_back(c);
        if (s_.bands)
            for (const std::string& c : bandColumns()) table.columns.push_back(c);
        if (s_.surrogateCount > 0) {
            for (const std::string& c : significanceColumns(tested())) table.columns.push_back(c);
            surrogateRows_.columns = surrogateTableColumns(dataColumns, tested());
        }
        // Captures done by reference, so each report starts from the parameter sets finished so
        // far and adds the fraction of the current one. A total of 0 counts as fraction 0 and
        // avoids a division by zero.
        auto progress = [&](int64_t part, int64_t whole) {
            bar.at(done, whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0);
        };
        for (const Input& input : inputs) {
            // Must be set before any row of this file is made, because leading() copies it into
            // the columns cell.
            columns_ = columnsText(input.table);
            recurrence::Parameters p = parametersFor(input, second);
            if (embeddingMode) {
                try {
                    addEmbeddingRows(s_, input.name, p, table);
                } catch (const std::invalid_argument& refused) {
                    throw Stop{"ERROR: " + input.name + ": " + refused.what(), 1};
                }
                bar.at(++done, 0.0);
                continue;
            }
            p.progress = progress;
            // -m auto and -t auto: chosen on the whole series of this file, windows or not.
            AutoEmbedding chosen{s_.t, std::vector<std::vector<int>>(s_.t.size(), s_.m), ""};
            // Without auto, chosen already holds the delays as given, each with the whole list of
            // dimensions. The search runs before m, t and w are set in p, once per file.
            if (s_.autoM || s_.autoT) {
                try {
                    chosen = autoEmbedding(s_, input.name, p);
                } catch (const std::invalid_argument& refused) {
                    throw Stop{"ERROR: " + input.name + ": -m auto / -t auto: " + refused.what(), 1};
                }
                // Goes to standard error, since the result table may be on standard output.
                std::cerr << oneLine(chosen.said) << std::endl;
            }
            // Rows by m, then t; with -m auto each delay has its own dimension.
            std::vector<std::pair<int, int>> embeddings;
            // With -m auto, delays 2 and 5 with dimensions 3 and 4 give just (3,2) and (4,5): a
            // dimension belongs to the delay it was found for. Otherwise every pair is made: m 2,3
            // and t 1,5 give (2,1), (2,5), (3,1), (3,5).
            if (s_.autoM) {
                for (size_t k = 0; k < chosen.t.size(); ++k)
                    for (int m : chosen.m[k]) embeddings.emplace_back(m, chosen.t[k]);
            } else {
                for (int m : s_.m)
                    for (int t : chosen.t) embeddings.emplace_back(m, t);
            }
            for (const auto& [m, t] : embeddings) {
                for (int w : s_.w) {
                    p.m = m;
                    p.t = t;
                    p.w = w;
                    // Comes first so that an embedding that does not fit the series is refused
                    // with a message of its own, before any threshold search or run starts on it.
                    checkEmbedding(input, p);
                    try {
                        if (tableWanted) {
                            // Index of the first row this parameter set will add. addBands() and
                            // test() use it to find the rows again.
                            const size_t first = table.rows.size();
                            // The pools must exist before analyse(), because addRows() puts each
                            // window into its pool while rows are made. The bands are appended
                            // before the tests, in the order of the headings.
                            if (s_.bands) startPooling(p, first);
                            analyse(input.name, p, table);
                            if (s_.bands) addBands(first, table);
                            if (s_.surrogateCount > 0) test(p, dataColumns, first, table);
                            // Counted after the tests, so progress reported while they run still
                            // belongs to this parameter set.
                            ++done;
                        }
                        // The one parameter set of a picture.
                        if (!s_.png.empty()) draw(p);
                    } catch (const std::invalid_argument& refused) {
                        throw Stop{"ERROR: " + input.name + ": " + withoutFunctionName(refused.what()), 1};
                    }
                }
            }
        }
        // Closed before the note and the table are written, so that the bar does not share the
        // terminal line with them.
        bar.finish();
        if (s_.neighbours > 0)
            std::cerr << "NOTE: --neighbours " << s_.neighbours
                      << ": each column has its own threshold (the threshold columns are left empty), so RR is "
                         "fixed by construction at about K/Nemb"
                      << std::endl;

        // Written ahead of the main table: if this write fails, the run ends with status 1 and the
        // main table is not written.
        if (!s_.surrogateTable.empty()) {
            std::string failed = replaceFile(s_.surrogateTable, formatTable(surrogateRows_, s_.surrogateTableFormat));
            if (!failed.empty()) throw Stop{"ERROR: could not write " + s_.surrogateTable + ": " + failed, 1};
        }
        if (tableWanted) {
            // The table is kept in memory until all parameter sets are done. A refusal in any of
            // them ends the run before this point, so the main output is either complete or not
            // begun.
            const std::string text = formatTable(table, s_.format);
            if (s_.output.empty()) {
                std::string failed = writeStandardOutput(text);
                if (!failed.empty()) throw Stop{"ERROR: could not write standard output: " + failed, 1};
            } else {
                std::string failed = replaceFile(s_.output, text);
                if (!failed.empty()) throw Stop{"ERROR: could not write " + s_.output + ": " + failed, 1};
            }
        }
        return 0;
    }

private:
    // -C replaces only the choice of columns; every other reading option is shared with the first
    // files. Without -C the second file is read with the columns of -c.
    ReadRequest secondRequest() const {
        ReadRequest request = s_.read;
        if (!s_.secondColumns.empty()) request.columns = s_.secondColumns;
        return request;
    }

    // Before anything is read or written: an output that is an input, or the
    // other output, under any name or link, would destroy it. Devices and
    // pipes are written into and destroy nothing.
    void refuseOutputsOverInputs() const {
        std::vector<std::pair<std::string, std::string>> outputs;  // option, file
        if (!s_.output.empty()) outputs.push_back({"--output", s_.output});
        if (!s_.png.empty()) outputs.push_back({"--png", s_.png});
        if (!s_.surrogateTable.empty()) outputs.push_back({"--surrogate-table", s_.surrogateTable});
        if (!s_.nodes.empty()) outputs.push_back({"--nodes", s_.nodes});
        // A copy of the first files, to which the second file is added, so one loop checks an
        // output against every input.
        std::vector<std::string> inputs = s_.files;
        if (!s_.secondFile.empty()) inputs.push_back(s_.secondFile);
        std::vector<std::pair<std::string, FileIdentity>> seen;  // option and file of the outputs before
        for (const auto& [option, file] : outputs) {
            if (writtenInto(file)) continue;
            const FileIdentity output = identify(file);
            for (const std::string& input : inputs)
                if (sameFile(output, identify(input)))
                    throw Stop{"ERROR: " + option + " " + file + " is the same file as the input " +
                                   (input == "-" ? std::string("standard input") : input) +
                                   "; write to another file (nothing was written)",
                               1};
            // Compares with the outputs handled earlier only, which still covers each pair once.
            // An output joins the list after its own check, or it would be found equal to itself.
            for (const auto& [earlier, identity] : seen)
                if (sameFile(output, identity))
                    throw Stop{"ERROR: " + option + " " + file + " is the same file as " + earlier +
                                   "; give each output a file of its own (nothing was written)",
                               1};
            seen.push_back({option + " " + file, output});
        }
    }

    // Fills in what stays the same for all parameter sets of a file. run() adds progress, m, t and
    // w afterwards, so the result is not ready for an analysis as returned.
    recurrence::Parameters parametersFor(const Input& input, const Table& second) const {
        recurrence::Parameters p;
        p.x = input.table.values;
        p.ncols = input.table.ncols;
        p.kind = s_.kind;
        p.norm = s_.norm;
        p.threads = s_.threads;
        p.neighbours = s_.neighbours;
        if (s_.kind != tesk::RP) {
            // Values lie row after row, so the number of rows is values divided by columns: 6
            // values in 2 columns read "3 rows of 2 columns". One row or one column is written in
            // the singular.
            auto shape = [](size_t values, int ncols) {
                const size_t rows = values / static_cast<size_t>(ncols);
                return std::to_string(rows) + (rows == 1 ? " row of " : " rows of ") + std::to_string(ncols) +
                       (ncols == 1 ? " column" : " columns");
            };
            // A joint plot measures each series on its own: only the rows must agree.
            const bool joint = s_.kind == tesk::JRP;
            // Rows are compared, not numbers of values. A first file of 100 rows by 1 column and a
            // second of 100 rows by 3 agree here: a joint plot accepts them, while a cross plot is
            // refused by the column test that follows.
            const bool rowsDiffer = second.values.size() / static_cast<size_t>(second.ncols) !=
                                    p.x.size() / static_cast<size_t>(p.ncols);
            if (rowsDiffer || (!joint && second.ncols != p.ncols))
                throw Stop{"ERROR: " + s_.secondFile + " holds " + shape(second.values.size(), second.ncols) + " but " +
                               input.name + " holds " + shape(p.x.size(), p.ncols) +
                               (joint ? "; a joint plot needs as many rows in both"
                                      : "; a cross plot needs the same shape (pick as many columns with -C as with -c)"),
                           1};
            p.y = second.values;
            p.ncols2 = second.ncols;
            // Only a joint plot can get here with different column counts, as a cross plot was
            // refused above. Status 2, because the choice of columns on the command line has to
            // change.
            if (s_.surrogateCount > 0 && second.ncols != p.ncols)
                throw Stop{"ERROR: --surrogates replaces the second series by surrogates of the first one's shape; "
                           "pick as many columns with -C as with -c",
                           2};
        }
        return p;
    }

    // Ends the run with a Stop that names the file, for the first of three problems found: the
    // embedding, the length of an order pattern, the range of the distances.
    void checkEmbedding(const Input& input, const recurrence::Parameters& p) const {
        std::string problem = tesk::embeddingProblem(static_cast<long long>(p.x.size()), p.ncols, p.m, p.t, p.norm);
        // An order pattern needs two values to compare: m = 1 with one column gives 1 and is
        // refused, m = 1 with two columns gives 2 and passes. The product is taken in long long,
        // so large values do not overflow an int.
        if (problem.empty() && p.norm == tesk::OP && static_cast<long long>(p.m) * p.ncols < 2)
            problem = "order patterns need at least 2 values per vector (m times columns); use -m 2 or more";
        if (!problem.empty()) throw Stop{"ERROR: " + input.name + ": " + problem, 1};
        // Reached only with a valid embedding, so the check of the range can rely on one.
        try {
            recurrence::checkDistanceRange(p);
        } catch (const std::invalid_argument& refused) {
            throw Stop{"ERROR: " + input.name + ": " + refused.what(), 1};
        }
    }

    // A time,value file taken whole is a two-dimensional series of time and
    // value: said, as it is seldom what was meant.
    void noteColumns(const Input& input) const {
        const Table& t = input.table;
        // Nothing is said when the columns were chosen by hand or when there is just one. run()
        // calls this for the first files, not for the second one.
        if (!s_.read.columns.empty() || t.ncols < 2) return;
        if (t.names.empty()) return noteIndexColumn(input);
        std::string names;
        for (const std::string& n : t.names) names += (names.empty() ? "" : ", ") + n;
        // Suggests the last column, which in a time,value file is the value.
        std::cerr << oneLine("NOTE: " + (input.name == "-" ? std::string("standard input") : input.name) +
                             ": each vector is made of the columns " + names +
                             " (every column, as --columns is not given); to analyse one of them, give -c " +
                             t.names.back())
                  << std::endl;
    }

    // Without a header, a first column that rises by one step on every line
    // is a time or index column taken into every vector, which is said too.
    static void noteIndexColumn(const Input& input) {
        const Table& t = input.table;
        const double step = recurrence::indexColumnStep(t.values, t.ncols);
        // A step of 0 means that the first column is not an index, so there is nothing to say.
        if (step == 0) return;
        // The suggestion takes every column but the first: a table of 2 columns gives "-c 2", one
        // of 4 columns gives "-c 2:4".
        std::cerr << oneLine("NOTE: " + (input.name == "-" ? std::string("standard input") : input.name) +
                             ": column 1 rises by " + shortestFloat(static_cast<float>(step)) +
                             " on every line, as a time or index column does, and each vector is made of columns " +
                             columnsText(t) + " (every column, as --columns is not given); to analyse the values "
                             "alone, give -c 2" + (t.ncols > 2 ? ":" + std::to_string(t.ncols) : std::string()))
                  << std::endl;
    }

    // The ten cells that open each row of the result, correlation and lag tables alike. Their
    // order is that of the first ten names in all three heading lists; a change here needs the
    // same change in each.
    std::vector<Cell> leading(const std::string& file, const recurrence::Parameters& p) const {
        const bool two = s_.kind != tesk::RP;
        // Falls back on the first series' columns when -C is absent, just as secondRequest() does
        // when reading, so the cell tells what was really read.
        const std::string columns2 = two ? joined(s_.secondColumns.empty() ? s_.read.columns : s_.secondColumns) : "";
        return {Cell::of(file),
                Cell::of(two ? s_.secondFile : std::string()),
                Cell::of(columns_),
                columns2.empty() ? Cell::empty() : Cell::of(columns2),
                Cell::of(std::string(kindName(p.kind))),
                Cell::of(std::string(normName(p.norm))),
                Cell::of(recurrence::normalizationName(s_.normalization)),
                Cell::of(int64_t{p.m}),
                Cell::of(int64_t{p.t}),
                Cell::of(p.w)};
    }

    // For a run over all points. N counts rows of the input, so the number of values is divided by
    // the columns; the vectors are fewer once an embedding uses up points.
    static Span wholeSeries(const recurrence::Parameters& p) {
        const int64_t N = static_cast<int64_t>(p.x.size()) / p.ncols, Nemb = recurrence::embeddedVectors(p);
        return {0, Nemb - 1, 0, N - 1, N, Nemb};
    }

    // The ends are inclusive, hence the + 1: points 100 to 199 are 100 points.
    static Span windowSpan(const recurrence::WindowResult& r) {
        return {r.first_vector, r.last_vector, r.first_point, r.last_point, r.last_point - r.first_point + 1,
                r.last_vector - r.first_vector + 1};
    }

    // rate and rate2: the rates asked for (empty cells for thresholds); a
    // joint plot's threshold2 is its second series' threshold, its own or e.
    void addRows(const std::string& file, const recurrence::Parameters& p, const recurrence::Result& r, const Span& span,
                 const Cell& rate, const Cell& rate2, ResultsTable& table) const {
        // Local thresholds have no one threshold to write.
        const bool local = r.neighbours > 0;
        // Result.e is the threshold that was really used, so for a window searched by rate each
        // row shows that window's own threshold.
        const Cell threshold = local ? Cell::empty() : Cell::of(r.e);
        const Cell threshold2 = p.kind == tesk::JRP && !local ? Cell::of(r.e2.value_or(r.e)) : Cell::empty();
        // The pool is found from the number of rows already made, so this must come before the
        // rows of this result are added. With 10 windows, 2 lmin and 1 vmin a pool has 20 rows:
        // when 24 rows exist, 24 / 20 = 1 and the window goes to the second threshold.
        if (!pools_.empty()) surrogates::addWindow(pools_[(table.rows.size() - poolFirst_) / poolRows_], r);
        // Computed once per result and repeated in each of its rows, because the network does not
        // depend on lmin or vmin.
        std::vector<Cell> network;
        if (s_.network || !s_.nodes.empty()) {
            // At the row's own thresholds: a window at rates per series has its own e2.
            recurrence::Parameters own = p;
            if (r.e2) own.e2 = r.e2;
            network = networkOf(own, r.e, span);
        }
        // --more-measures: counted by the row's own run (analyse asks for them).
        const recurrence::MoreCounts* more = s_.moreMeasures ? &r.more.value() : nullptr;
        // One result gives a row for each lmin and vmin without a new run. lmin outside and vmin
        // inside is the order addBands() assumes when it turns a row's position back into the
        // pair.
        for (int lmin : s_.lmin)
            for (int vmin : s_.vmin) {
                const recurrence::Measures q = recurrence::measures(r, lmin, vmin);
                std::vector<Cell> row = leading(file, p);
                // These 27 cells follow the ten of leading() in the order of resultColumns. The
                // two lists are tied by position only.
                for (Cell c : {Cell::of(int64_t{lmin}), Cell::of(int64_t{vmin}), threshold, threshold2, rate, rate2,
                               Cell::of(span.firstVector), Cell::of(span.lastVector), Cell::of(span.firstPoint),
                               Cell::of(span.lastPoint), Cell::of(span.N), Cell::of(span.Nemb), Cell::of(r.nPoints),
                               Cell::of(q.RR), Cell::of(q.DET), Cell::of(q.DET_RR), Cell::of(q.LAM), Cell::of(q.LAM_DET),
                               Cell::of(q.L_max), Cell::of(q.L), Cell::of(q.L_entr), Cell::of(q.DIV), Cell::of(q.V_max),
                               Cell::of(q.TT), Cell::of(q.V_entr), Cell::of(q.T1), Cell::of(q.T2)})
                    row.push_back(c);
                // Each measure says how it is written: as a whole number when it is a count, in
                // float precision when single, otherwise in double precision.
                if (s_.moreMeasures) {
                    const recurrence::MoreMeasures q2 = recurrence::moreMeasures(r, *more, lmin, p.w, s_.more);
                    for (const recurrence::MoreMeasureColumn& c : recurrence::moreMeasureColumns())
                        row.push_back(c.count    ? Cell::of(static_cast<int64_t>(c.value(q2)))
                                      : c.single ? Cell::of(static_cast<float>(c.value(q2)))
                                                 : Cell::of(c.value(q2)));
                }
                row.insert(row.end(), network.begin(), network.end());
                table.rows.push_back(std::move(row));
            }
    }

    // The network of the row's vectors at its threshold, as cells of the
    // network columns (none without --network); the node table written here.
    std::vector<Cell> networkOf(const recurrence::Parameters& p, float e, const Span& span) const {
        recurrence::NetworkSettings settings;
        settings.threads = p.threads;
        settings.perNode = !s_.nodes.empty();
        settings.paths = s_.paths;
        // A span as long as the series means that p can be used as it is. For a window, say 200
        // points of 1000, the points are cut out first and the network is built from those alone,
        // so it has no links to vectors outside the window.
        const recurrence::Network net =
            span.N == static_cast<int64_t>(p.x.size()) / p.ncols
                ? recurrence::network(p, e, settings)
                : recurrence::network(dataPoints(p, span.firstPoint, span.lastPoint), e, settings);
        if (!s_.nodes.empty()) {
            std::string failed = replaceFile(s_.nodes, formatTable(nodeTable(net, s_.paths), s_.nodesFormat));
            if (!failed.empty()) throw Stop{"ERROR: could not write " + s_.nodes + ": " + failed, 1};
        }
        // With --nodes alone the network is still built for its file, but the result table has no
        // network columns, so no cells may be returned.
        return s_.network ? networkCells(net, s_.paths) : std::vector<Cell>();
    }

    // The thresholds of the e list or of the spreads, in order.
    std::vector<float> fixedThresholds(const recurrence::Parameters& p) const {
        // The listed thresholds win over spreads. The order is kept, because pools, second
        // thresholds and tests refer to a threshold by its position. With neither given the result
        // is empty, which correlation() takes as a request for its own range.
        if (!s_.thresholds.empty()) return s_.thresholds;
        std::vector<float> e;
        for (double k : s_.spreads) e.push_back(spreadThreshold(p, k));
        return e;
    }

    // The threshold of a rate; a rate that cannot be reached is refused in
    // the words of the option that asked for it.
    static float rateThreshold(const std::string& file, const recurrence::Parameters& p, double rate) {
        recurrence::RateThreshold found;
        try {
            found = recurrence::thresholdForRate(p, rate);
        } catch (const std::invalid_argument& refused) {
            // Thrown again as the same type, so that run() adds the file name. The library's
            // function name is removed here, since run() strips a name only at the start of the
            // whole message.
            throw std::invalid_argument("--rate " + shortestDouble(rate) + ": " + withoutFunctionName(refused.what()));
        }
        noteOvershoot(file, p, rate, found);
        return found.e;
    }

    // Ties can carry a run far past the rate asked; the row's RR then is not
    // the rate of its rate column, which is said rather than left to be noticed.
    static void noteOvershoot(const std::string& file, const recurrence::Parameters& p, double rate,
                              const recurrence::RateThreshold& found) {
        if (!recurrence::farPastTheRate(found)) return;
        // Recovers the number of pairs from the wanted count: 500 wanted at rate 0.01 means 50000
        // pairs. If the threshold found counts 5000, the note gives an RR of about 0.1.
        const double pairs = static_cast<double>(found.wanted) / rate;
        std::cerr << oneLine("NOTE: " + (file == "-" ? std::string("standard input") : file) + ": --rate " +
                             shortestDouble(rate) + " at m " + std::to_string(p.m) + ", t " + std::to_string(p.t) +
                             " asks for " + std::to_string(found.wanted) + " pairs, but many pairs lie at one " +
                             "distance: the smallest threshold that reaches them, " + shortestFloat(found.e) +
                             ", counts " + std::to_string(found.nPoints) + " (RR about " +
                             shortestFloat(static_cast<float>(static_cast<double>(found.nPoints) / pairs)) +
                             "), and every threshold below it counts fewer than asked")
                  << std::endl;
    }

    // k times the spread; a constant series has none, and threshold 0 is refused as -e 0 is.
    static float spreadThreshold(const recurrence::Parameters& p, double k) {
        return spreadThreshold(p.x, k, "the series'", "--threshold E");
    }

    // Shared by both series of a joint plot; whose and instead only fit the message to the series
    // and to the options that would replace the spread.
    static float spreadThreshold(const std::vector<float>& x, double k, const char* whose, const char* instead) {
        const float e = recurrence::thresholdFromSpread(x, k);
        if (e == 0)
            throw std::invalid_argument("--threshold-sd " + shortestDouble(k) + ": " + whose +
                                        " standard deviation is 0 (all its values are equal), so the threshold would "
                                        "be 0, at which nothing recurs; give " + instead + " instead");
        return e;
    }

    // A joint plot's second thresholds, paired with fixedThresholds: those of
    // --threshold2, or the spreads of the second series; empty for one
    // threshold serving both series.
    std::vector<float> secondThresholds(const recurrence::Parameters& p) const {
        if (p.kind != tesk::JRP) return {};
        if (!s_.thresholds2.empty()) return s_.thresholds2;
        std::vector<float> e;
        // Spreads apply to the second series only if no threshold list was given. Thresholds
        // without --threshold2 therefore give an empty list, and one threshold serves both series.
        // Otherwise entry k goes with entry k of the first list: 1,2 and 3,4 give the pairs (1,3)
        // and (2,4).
        if (s_.thresholds.empty())
            for (double k : s_.spreads)
                e.push_back(spreadThreshold(p.y, k, "the second series'", "--threshold E and --threshold2 E2"));
        return e;
    }

    // The first and second series' own thresholds at the k-th pair of rates.
    std::pair<float, float> ratesPerSeries(const recurrence::Parameters& p, size_t k) const {
        // Each series is searched alone at its own rate, so the joint plot, which needs both to
        // recur, has in general a lower rate than either. The message says which of the two could
        // not reach its rate.
        auto own = [&](int which, double rate) {
            try {
                return recurrence::thresholdForRate(recurrence::seriesAlone(p, which), rate).e;
            } catch (const std::invalid_argument& refused) {
                throw std::invalid_argument(std::string(which == 0 ? "the first" : "the second") + " series alone: " +
                                            withoutFunctionName(refused.what()));
            }
        };
        return {own(0, s_.rates[k]), own(1, s_.rates2[k])};
    }

    // Picks the one way of running that the settings ask for; the first branch that fits does all
    // the work and returns. The order matters, since later branches rely on earlier ones having
    // taken their cases, and it fixes the order of rows that addBands() and test() count on.
    void analyse(const std::string& file, const recurrence::Parameters& p, ResultsTable& table) const {
        if (s_.correlationSum) return correlation(file, p, table);
        if (s_.lagProfile >= 0) return lagProfiles(file, p, table);
        // Enters the function once more with a copy that has more set. That setting makes the
        // condition false the second time, which ends the recursion.
        if (s_.moreMeasures && !p.more) {
            // Every run below counts the more measures in its own sweep.
            recurrence::Parameters counting = p;
            counting.more = s_.more;
            return analyse(file, counting, table);
        }
        if (s_.norm == tesk::OP) {
            // Order patterns compare codes with their own fixed threshold.
            if (s_.window > 0)
                recurrence::windows(p, {s_.window, s_.step, 0.001f, 0}, [&](recurrence::WindowResult&& r) {
                    addRows(file, p, r.result, windowSpan(r), Cell::empty(), Cell::empty(), table);
                });
            else
                addRows(file, p, recurrence::run(p, 0.001f), wholeSeries(p), Cell::empty(), Cell::empty(), table);
            return;
        }
        const Cell none = Cell::empty();
        // Each column finds its own threshold, so none is passed. The results carry neighbours >
        // 0, by which addRows() leaves the threshold cells empty.
        if (p.neighbours > 0) {
            if (s_.window > 0)
                recurrence::windows(p, {s_.window, s_.step, 0, 0}, [&](recurrence::WindowResult&& r) {
                    addRows(file, p, r.result, windowSpan(r), none, none, table);
                });
            else
                addRows(file, p, recurrence::run(p, 0), wholeSeries(p), none, none, table);
            return;
        }
        // Has to come before the test of rates alone: rates is filled here too, and that branch
        // would ignore the second series' rate.
        if (!s_.rates2.empty()) {
            // Each series at its own rate: windows find both per window.
            for (size_t k = 0; k < s_.rates.size(); ++k) {
                const Cell rate = Cell::of(s_.rates[k]), rate2 = Cell::of(s_.rates2[k]);
                if (s_.window > 0) {
                    recurrence::windows(p, {s_.window, s_.step, 0, s_.rates[k], s_.rates2[k]},
                                        [&](recurrence::WindowResult&& r) {
                                            addRows(file, p, r.result, windowSpan(r), rate, rate2, table);
                                        });
                    continue;
                }
                recurrence::Parameters pair = p;
                float e;
                // Sets the first series' threshold in e and the second one's in the copy of the
                // parameters, where the run looks for it. p itself stays unchanged for the next
                // pair.
                std::tie(e, pair.e2) = ratesPerSeries(p, k);
                addRows(file, p, recurrence::run(pair, e), wholeSeries(p), rate, rate2, table);
            }
            return;
        }
        if (!s_.rates.empty()) {
            // Windows go one rate at a time, because the threshold for a rate is looked for in
            // each window, not once for the series.
            if (s_.window > 0) {
                for (double rate : s_.rates)
                    recurrence::windows(p, {s_.window, s_.step, 0, rate}, [&](recurrence::WindowResult&& r) {
                        addRows(file, p, r.result, windowSpan(r), Cell::of(rate), none, table);
                    });
                return;
            }
            // For the whole series all thresholds are found first and handed over in one call.
            // Result k belongs to rate k, so the rate cell can be taken by position.
            std::vector<float> e;
            for (double rate : s_.rates) e.push_back(rateThreshold(file, p, rate));
            std::vector<recurrence::Result> results = recurrence::runAtThresholds(p, e);
            for (size_t k = 0; k < results.size(); ++k)
                addRows(file, p, results[k], wholeSeries(p), Cell::of(s_.rates[k]), none, table);
            return;
        }
        const std::vector<float> e = fixedThresholds(p), e2 = secondThresholds(p);
        if (!e2.empty()) {
            // Two comparisons per pair: a run for each pair of thresholds.
            for (size_t k = 0; k < e.size(); ++k) {
                recurrence::Parameters pair = p;
                pair.e2 = e2[k];
                if (s_.window > 0)
                    recurrence::windows(pair, {s_.window, s_.step, e[k], 0}, [&](recurrence::WindowResult&& r) {
                        addRows(file, pair, r.result, windowSpan(r), none, none, table);
                    });
                else
                    addRows(file, pair, recurrence::run(pair, e[k]), wholeSeries(pair), none, none, table);
            }
            return;
        }
        // One threshold serves both series or there is only one series, so p needs no copy. Rows
        // go by threshold, then by window, as the pools expect.
        if (s_.window > 0) {
            for (float threshold : e)
                recurrence::windows(p, {s_.window, s_.step, threshold, 0}, [&](recurrence::WindowResult&& r) {
                    addRows(file, p, r.result, windowSpan(r), none, none, table);
                });
            return;
        }
        for (const recurrence::Result& r : recurrence::runAtThresholds(p, e)) addRows(file, p, r, wholeSeries(p), none, none, table);
    }

    // Windowed runs ahead: one pool of lines per threshold, whose rows follow
    // one another (windows, then lmin and vmin, within a threshold).
    void startPooling(const recurrence::Parameters& p, size_t first) {
        // Must equal the number of thresholds that analyse() goes through, or addRows() would pick
        // a pool that does not exist. Order patterns have a single fixed threshold.
        const size_t thresholds = s_.norm == tesk::OP ? 1 : !s_.rates.empty() ? s_.rates.size() : fixedThresholds(p).size();
        pools_.assign(thresholds, surrogates::LinePools{});
        poolFirst_ = first;
        // Rows that one threshold produces: each window gives one for every pair of lmin and vmin.
        poolRows_ = static_cast<size_t>(recurrence::windowCount(recurrence::embeddedVectors(p), s_.window, s_.step)) *
                    s_.lmin.size() * s_.vmin.size();
        // With no window at all the product is 0, and addRows() divides by it.
        if (poolRows_ == 0) poolRows_ = 1;
    }

    void addBands(size_t first, ResultsTable& table) {
        const size_t pairs = s_.lmin.size() * s_.vmin.size();
        for (size_t k = 0; k < pools_.size(); ++k) {
            // A threshold that received no window has nothing to resample and no rows to widen.
            if (pools_[k].windows == 0) continue;
            for (size_t pair = 0; pair < pairs; ++pair) {
                surrogates::BandSettings settings = s_.band;
                // Turns the pair's number back into its two lengths. With lmin 2,3 and vmin 2,4,5,
                // pair 4 gives 4 / 3 = 1 and 4 % 3 = 1, so lmin 3 and vmin 4.
                settings.lmin = s_.lmin[pair / s_.vmin.size()];
                settings.vmin = s_.vmin[pair % s_.vmin.size()];
                const surrogates::Bands bands = surrogates::lineBootstrap(pools_[k], settings);
                // The bands come from all windows of the threshold together, so each window's row
                // for this pair gets the same ones. Steps of pairs visit them: first 40, poolRows_
                // 60, k 1, pair 2 and 6 pairs give rows 102, 108 and so on below 160.
                for (size_t r = first + k * poolRows_ + pair; r < std::min(table.rows.size(), first + (k + 1) * poolRows_);
                     r += pairs)
                    appendBandCells(table.columns, bands, table.rows[r]);
            }
        }
        // An empty list is also what tells addRows() not to collect windows.
        pools_.clear();
    }

    // What every test of the run measures: the surrogates, and the groups of
    // columns the rows have (each surrogate measured as the data).
    surrogates::SignificanceSettings testing() const {
        // Used for the headings through tested() and for the tests themselves, so the measures
        // named and the measures tested cannot drift apart. Thresholds, rates and line lengths are
        // added by test().
        surrogates::SignificanceSettings settings;
        settings.surrogate = s_.surrogate;
        settings.count = s_.surrogateCount;
        settings.more = s_.moreMeasures;
        settings.moreSettings = s_.more;
        settings.network = s_.network;
        settings.paths = s_.paths;
        return settings;
    }
    std::vector<surrogates::TestedMeasure> tested() const { return surrogates::testedMeasures(testing()); }

    // The rows first .. of the table are one parameter set's, in case order:
    // each gains the rank tests of its measures.
    void test(const recurrence::Parameters& p, const std::vector<std::string>& dataColumns, size_t first,
              ResultsTable& table) {
        surrogates::SignificanceSettings settings = testing();
        // Rates go before fixed thresholds, as in analyse(), so the cases come out in the order of
        // the rows.
        if (s_.norm != tesk::OP) {
            if (!s_.rates.empty()) settings.rates = s_.rates;
            else settings.thresholds = fixedThresholds(p);
        }
        settings.lmin.assign(s_.lmin.begin(), s_.lmin.end());
        settings.vmin.assign(s_.vmin.begin(), s_.vmin.end());
        std::vector<surrogates::SignificanceCase> cases;
        const std::vector<float> e2 = s_.norm == tesk::OP ? std::vector<float>() : secondThresholds(p);
        if (e2.empty()) {
            cases = surrogates::significance(p, settings);
        } else {
            // A threshold per series: each pair tested on its own, in row order.
            const std::vector<float> e = settings.thresholds;
            for (size_t k = 0; k < e.size(); ++k) {
                recurrence::Parameters pair = p;
                pair.e2 = e2[k];
                settings.thresholds = {e[k]};
                for (surrogates::SignificanceCase& c : surrogates::significance(pair, settings)) {
                    // Each call sees a single threshold, so the case gets its place in the full
                    // list here.
                    c.threshold = k;
                    cases.push_back(std::move(c));
                }
            }
        }
        // Cases are matched to rows by position, so a difference in number would put tests beside
        // the wrong rows. A logic_error passes the handler for invalid_argument in run() and is
        // reported by runScan().
        if (cases.size() != table.rows.size() - first)
            throw std::logic_error("the test of significance has another number of rows than the run");
        for (size_t c = 0; c < cases.size(); ++c) {
            std::vector<Cell>& row = table.rows[first + c];
            // Done before the significance cells are added to the row, so that the surrogate rows
            // are built from the row without its tests.
            if (!s_.surrogateTable.empty())
                addSurrogateRows(dataColumns, row, tested(), cases[c], s_.surrogate, surrogateRows_);
            for (const Cell& cell : significanceCells(tested(), cases[c])) row.push_back(cell);
        }
    }

    void correlation(const std::string& file, const recurrence::Parameters& p, ResultsTable& table) const {
        const std::vector<float> e = fixedThresholds(p);
        // Without thresholds the library chooses a range of them. Either way there is one row per
        // threshold, and the span and the number of counted pairs are the same in all of them.
        const recurrence::CorrelationSum sum =
            e.empty() ? recurrence::correlationSumRange(p) : recurrence::correlationSum(p, e);
        const Span span = wholeSeries(p);
        for (const recurrence::CorrelationRow& r : sum.rows) {
            std::vector<Cell> row = leading(file, p);
            for (Cell c : {Cell::of(r.threshold), Cell::of(span.firstVector), Cell::of(span.lastVector),
                           Cell::of(span.firstPoint), Cell::of(span.lastPoint), Cell::of(span.N), Cell::of(span.Nemb),
                           Cell::of(sum.countedPairs), Cell::of(r.nPoints), Cell::of(r.RR), Cell::of(r.C), Cell::of(r.slope)})
                row.push_back(c);
            table.rows.push_back(std::move(row));
        }
    }

    // Rows by threshold, window, lmin, lag.
    void lagProfiles(const std::string& file, const recurrence::Parameters& p, ResultsTable& table) const {
        // One way to get a threshold: a rate above 0 means that it has to be searched for,
        // otherwise e is used as it stands.
        struct Way {
            float e;
            double rate;
        };
        std::vector<Way> ways;
        // Order patterns and local thresholds have no list to go through, yet need one pass of the
        // loop below.
        if (s_.norm == tesk::OP || s_.neighbours > 0) ways.push_back({0.001f, 0});
        for (double rate : s_.rates) ways.push_back({0, rate});
        if (s_.norm != tesk::OP)
            for (float e : fixedThresholds(p)) ways.push_back({e, 0});
        for (const Way& way : ways) {
            const Cell rate = way.rate > 0 ? Cell::of(way.rate) : Cell::empty();
            if (s_.window > 0) {
                // Profiles are computed one lmin at a time, but rows go by window first, so all
                // are collected and then read across. Two windows with lmin 2,3 give (window 0,
                // 2), (window 0, 3), (window 1, 2), (window 1, 3). Every list has the same
                // windows, as only lmin differs between the calls.
                std::vector<std::vector<recurrence::WindowLagProfile>> byLmin;
                for (int lmin : s_.lmin)
                    byLmin.push_back(recurrence::windowLagProfiles(p, {s_.lagProfile, 0, lmin},
                                                                   {s_.window, s_.step, way.e, way.rate}));
                for (size_t k = 0; k < byLmin[0].size(); ++k)
                    for (size_t l = 0; l < s_.lmin.size(); ++l) {
                        const recurrence::WindowLagProfile& window = byLmin[l][k];
                        const Span span{window.first_vector, window.last_vector, window.first_point, window.last_point,
                                        window.last_point - window.first_point + 1,
                                        window.last_vector - window.first_vector + 1};
                        addLagRows(file, p, s_.lmin[l], rate, span, window.profile, table);
                    }
                continue;
            }
            // Only for the whole series: the windowed branch above passes the rate on, and each
            // window finds its own threshold.
            const float e = way.rate > 0 ? rateThreshold(file, p, way.rate) : way.e;
            for (int lmin : s_.lmin)
                addLagRows(file, p, lmin, rate, wholeSeries(p), recurrence::lagProfile(p, {s_.lagProfile, e, lmin}), table);
        }
    }

    void addLagRows(const std::string& file, const recurrence::Parameters& p, int lmin, const Cell& rate,
                    const Span& span, const recurrence::LagProfile& profile, ResultsTable& table) const {
        for (const recurrence::LagRow& r : profile.rows) {
            std::vector<Cell> row = leading(file, p);
            const Cell threshold = std::isnan(profile.e) ? Cell::empty() : Cell::of(profile.e);  // local thresholds
            for (Cell c : {Cell::of(int64_t{lmin}), threshold, rate, Cell::of(span.firstVector),
                           Cell::of(span.lastVector), Cell::of(span.firstPoint), Cell::of(span.lastPoint),
                           Cell::of(span.N), Cell::of(span.Nemb), Cell::of(r.lag), Cell::of(r.countedPairs),
                           Cell::of(r.nPoints), Cell::of(r.RR), Cell::of(r.DET), Cell::of(r.L)})
                row.push_back(c);
            table.rows.push_back(std::move(row));
        }
    }

    void draw(const recurrence::Parameters& p) const {
        Image image;
        // A picture of distances needs no threshold, so the search for one is skipped.
        if (s_.distances) {
            image = distanceImage(recurrence::distanceBlocks(p, s_.size));
        } else {
            float e = 0.001f;
            recurrence::Parameters pair = p;
            // Same precedence as in analyse(): a rate for each series, one rate, then fixed
            // thresholds. A picture shows one threshold, so the first entry of each list is taken.
            // Order patterns keep the starting value of e.
            if (!s_.rates2.empty()) {
                std::tie(e, pair.e2) = ratesPerSeries(p, 0);
            } else if (!s_.rates.empty()) {
                e = rateThreshold(s_.files[0], p, s_.rates[0]);
            } else if (s_.norm != tesk::OP) {
                e = fixedThresholds(p)[0];
                const std::vector<float> e2 = secondThresholds(p);
                if (!e2.empty()) pair.e2 = e2[0];
            }
            image = recurrenceImage(recurrence::recurrenceBlocks(pair, e, s_.size), s_.absoluteGrey);
        }
        std::string failed = replaceFile(s_.png, pngBytes(image));
        if (!failed.empty()) throw Stop{"ERROR: could not write " + s_.png + ": " + failed, 1};
    }

    // A reference, so the settings must outlive the scan. In runScan they belong to parsed, which
    // lives until the run has returned.
    const ScanSettings& s_;
    // Gathers the surrogate rows of every file and parameter set; run() writes them once at the
    // end.
    ResultsTable surrogateRows_;
    std::string columns_;  // of the input whose rows are being made
    // The lines of the windows of a parameter set, per threshold, while it runs.
    mutable std::vector<surrogates::LinePools> pools_;
    // Set by startPooling() for each parameter set: the row where its pools begin and the rows
    // each pool spans. 1 keeps the division in addRows() defined.
    size_t poolFirst_ = 0, poolRows_ = 1;
};

}  // namespace

int runScan(int argc, char** argv) {
    // Under a file size limit (ulimit -f) the kernel would kill the run in the
    // middle of a write, leaving the temporary file and no message; ignored,
    // the write fails with EFBIG and is reported as any other write error.
    std::signal(SIGXFSZ, SIG_IGN);
    // Drops the program name. With argc 0 there is none to drop, and the list is empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ParseOutcome parsed = parseOptions(args);
    // Nothing to run: the text asked for goes to standard output, a refusal to standard error, and
    // the parser's status becomes the exit status.
    if (!parsed.run) {
        std::cout << parsed.out << std::flush;
        if (!parsed.error.empty()) std::cerr << parsed.error << std::endl;
        return parsed.status;
    }
    // Stop is not a std::exception and needs its own handler. bad_alloc is one, so it has to be
    // caught before the general case, or its advice would not be printed.
    try {
        return Scan(parsed.settings).run();
    } catch (const Stop& stop) {
        std::cerr << oneLine(stop.message) << std::endl;
        return stop.status;
    } catch (const std::bad_alloc&) {
        std::cerr << "ERROR: out of memory; use a shorter series or fewer thresholds at once" << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << oneLine(std::string("ERROR: ") + e.what()) << std::endl;
        return 1;
    }
}

}  // namespace scan

// The embedding's table modes and the -m auto / -t auto choice (see embedding_tables.h).
#include "embedding_tables.h"

#include <algorithm>
#include <stdexcept>

namespace scan {

namespace {

// Two words only: every norm other than MAX is printed as euclidean.
const char* normWord(tesk::norm norm) { return norm == tesk::MAX ? "max" : "euclidean"; }

// 0 stands for "none found": an empty cell.
Cell delayCell(int value) { return value > 0 ? Cell::of(int64_t{value}) : Cell::empty(); }

// x holds ncols values per data point, so 3000 values in 3 columns are 1000 points. The division
// is an integer one and needs ncols above 0.
int64_t dataPoints(const recurrence::Parameters& p) { return static_cast<int64_t>(p.x.size()) / p.ncols; }

// The delays a mode runs at: the -t list, or the suggestion for -t auto.
std::vector<int> delaysOf(const ScanSettings& s, const recurrence::Parameters& p) {
    // An explicit list is returned as it stands. Under -t auto the result has exactly one delay,
    // suggested from the mutual information and the autocorrelation of the same series under the
    // same settings.
    if (!s.autoT) return s.t;
    const embedding::EmbeddingSettings es = embeddingSettings(s, tesk::EUCLIDEAN);
    return {embedding::suggestDelay(embedding::mutualInformation(p.x, p.ncols, es),
                                    embedding::autocorrelation(p.x, p.ncols, es))
                .t};
}

// Runs suggestEmbedding once, then lists the candidates of every rule beside the choice. The
// chosen column is worked out by comparing the rule names in r with literal strings, so a rule
// renamed in the library must be renamed here too.
void suggestionRows(const ScanSettings& s, const std::string& file, const recurrence::Parameters& p,
                    ResultsTable& table) {
    embedding::EmbeddingSettings es = embeddingSettings(s, p.norm == tesk::MAX ? tesk::MAX : tesk::EUCLIDEAN);
    // With a delay on the command line, only the first of the -t list is used; this must be set
    // before suggestEmbedding reads es.
    if (s.delayGiven) es.delay = s.t.front();
    const embedding::EmbeddingSuggestion r = embedding::suggestEmbedding(p.x, p.ncols, es);
    // File, ncols and N repeat on each row. The value passes through delayCell for m as well as t,
    // so a rule that found nothing leaves its cell empty, not 0.
    auto row = [&](const char* quantity, const std::string& rule, Cell column, int value, bool chosen) {
        table.rows.push_back({Cell::of(file), Cell::of(int64_t{p.ncols}), Cell::of(dataPoints(p)),
                              Cell::of(std::string(quantity)), Cell::of(rule), column, delayCell(value),
                              Cell::of(std::string(chosen ? "yes" : "no"))});
    };
    for (size_t q = 0; q < r.ami.firstMinimum.size(); ++q) {
        // Columns are numbered from 1 in the table but from 0 in the vectors and in suggestDelay's
        // result: q = 0 is printed as column 1.
        const Cell column = Cell::of(static_cast<int64_t>(q) + 1);
        // True for the one series column the delay was taken from. A given delay came from no
        // column, and the test on the rule then skips the call of suggestDelay.
        const bool taken = r.delayRule != "given" && static_cast<int>(q) == embedding::suggestDelay(r.ami, r.acf).column;
        row("t", "mutual information first minimum", column, r.ami.firstMinimum[q],
            taken && r.delayRule == "mutual information");
        // Listed for comparison only: this rule is never marked as chosen.
        row("t", "autocorrelation first zero", column, r.acf.firstZero[q], false);
        row("t", "autocorrelation below 1/e", column, r.acf.firstBelowInverseE[q],
            taken && r.delayRule == "autocorrelation 1/e");
    }
    // A given delay or the fallback of 1 belongs to no series column, so the column cell is empty
    // and the row is added only when that rule decided.
    if (r.delayRule == "given") row("t", "given", Cell::empty(), r.t, true);
    if (r.delayRule == "none (1)") row("t", "none found: 1", Cell::empty(), 1, true);
    row("m", std::string("false nearest neighbours (") + normWord(r.fnn.norm) + ")", Cell::empty(), r.fnn.suggestion,
        r.dimensionRule == "false nearest neighbours");
    row("m", "Cao", Cell::empty(), r.cao.suggestion, r.dimensionRule == "Cao");
    if (r.dimensionRule == "none (largest m tried)") row("m", "none found: largest m tried", Cell::empty(), r.m, true);
}

// One row per series column and delay, tau counted from 0. Both curves are computed from the same
// es and read with the same q and tau, so the autocorrelation needs at least as many entries per
// column as the mutual information.
void mutualInformationRows(const ScanSettings& s, const std::string& file, const recurrence::Parameters& p,
                           ResultsTable& table) {
    const embedding::EmbeddingSettings es = embeddingSettings(s, tesk::EUCLIDEAN);
    const embedding::MutualInformation I = embedding::mutualInformation(p.x, p.ncols, es);
    const embedding::Autocorrelation r = embedding::autocorrelation(p.x, p.ncols, es);
    for (size_t q = 0; q < I.columns.size(); ++q)
        for (size_t tau = 0; tau < I.columns[q].size(); ++tau)
            table.rows.push_back({Cell::of(file), Cell::of(static_cast<int64_t>(q) + 1), Cell::of(dataPoints(p)),
                                  Cell::of(int64_t{I.boxes}), Cell::of(static_cast<int64_t>(tau)), Cell::of(I.columns[q][tau]),
                                  Cell::of(r.columns[q][tau])});
}

void falseNearestRows(const ScanSettings& s, const std::string& file, const recurrence::Parameters& p,
                      ResultsTable& table) {
    // Each delay is combined with each w, and each pair gives its own block of rows: 2 delays and
    // 3 values of w make 6 runs.
    for (int t : delaysOf(s, p))
        for (int w : s.w) {
            embedding::EmbeddingSettings es = embeddingSettings(s, p.norm);
            // embeddingSettings does not set w, so it is filled in here for each run.
            es.w = w;
            const embedding::FalseNearest f = embedding::falseNearest(p.x, p.ncols, t, es);
            // At most the row whose m equals the suggestion says yes; a suggestion that matches no
            // row leaves every one at no.
            for (const embedding::FalseNearestRow& row : f.rows)
                table.rows.push_back({Cell::of(file), Cell::of(std::string(normWord(p.norm))), Cell::of(int64_t{row.m}),
                                      Cell::of(int64_t{t}), Cell::of(int64_t{w}), Cell::of(dataPoints(p)),
                                      Cell::of(row.counted), Cell::of(row.falseByRatio), Cell::of(row.falseBySize),
                                      Cell::of(row.falseNeighbours), Cell::of(row.share),
                                      Cell::of(std::string(row.m == f.suggestion ? "yes" : "no"))});
        }
}

void caoRows(const ScanSettings& s, const std::string& file, const recurrence::Parameters& p, ResultsTable& table) {
    for (int t : delaysOf(s, p))
        for (int w : s.w) {
            // The maximum norm is used here whatever p.norm is, which is why the norm cell is the
            // fixed word max.
            embedding::EmbeddingSettings es = embeddingSettings(s, tesk::MAX);
            es.w = w;
            const embedding::Cao c = embedding::cao(p.x, p.ncols, t, es);
            // noise_like is a verdict on the whole run and repeats on each of its rows, while
            // suggested differs from row to row.
            for (const embedding::CaoRow& row : c.rows)
                table.rows.push_back({Cell::of(file), Cell::of(std::string("max")), Cell::of(int64_t{row.m}),
                                      Cell::of(int64_t{t}), Cell::of(int64_t{w}), Cell::of(dataPoints(p)), Cell::of(row.E),
                                      Cell::of(row.Estar), Cell::of(row.E1), Cell::of(row.E2),
                                      Cell::of(std::string(row.m == c.suggestion ? "yes" : "no")),
                                      Cell::of(std::string(c.noiseLike ? "yes" : "no"))});
        }
}

void dimensionRows(const ScanSettings& s, const std::string& file, const recurrence::Parameters& p,
                   ResultsTable& table) {
    int lo = s.m.front(), hi = s.m.front();
    // Only the smallest and largest m of the list are passed on, as a range: -m 5,2,3 gives 2 to
    // 5, which includes 4. The list must not be empty, since front() is read first.
    for (int m : s.m) lo = std::min(lo, m), hi = std::max(hi, m);
    for (int t : delaysOf(s, p))
        for (int w : s.w) {
            recurrence::DimensionSettings ds;
            ds.convention = s.convention;
            ds.minDimension = lo;
            ds.maxDimension = hi;
            ds.t = t;
            ds.w = w;
            ds.norm = p.norm;
            ds.threads = p.threads;
            // Without thresholds on the command line, the default of DimensionSettings stays in
            // force.
            if (!s.thresholds.empty()) ds.thresholds = s.thresholds;
            const recurrence::DimensionEstimate d = recurrence::dimensionEstimate(p.x, p.ncols, ds);
            // Under the NOLDS convention the w column shows 1, whatever w the loop has reached.
            const bool nolds = s.convention == recurrence::DimensionSettings::NOLDS;
            for (const recurrence::DimensionRow& row : d.rows) {
                // regionFirst and regionLast are indices into the thresholds; a negative first one
                // means that no region was found, and the three region cells stay empty.
                // region_pairs is the count at the region's lowest index. The saturation and the
                // last two columns belong to the whole estimate and repeat on each row.
                const bool region = row.regionFirst >= 0;
                table.rows.push_back(
                    {Cell::of(file), Cell::of(std::string(normWord(p.norm))), Cell::of(int64_t{row.m}), Cell::of(int64_t{t}),
                     Cell::of(int64_t{nolds ? 1 : w}), Cell::of(dataPoints(p)), Cell::of(row.Nemb),
                     Cell::of(std::string(nolds ? "nolds" : "tesk")),
                     region ? Cell::of(d.thresholds[row.regionFirst]) : Cell::empty(),
                     region ? Cell::of(d.thresholds[row.regionLast]) : Cell::empty(),
                     region ? Cell::of(row.nPoints[row.regionFirst]) : Cell::empty(), Cell::of(row.D2), Cell::of(row.K2),
                     d.saturation > 0 ? Cell::of(int64_t{d.saturation}) : Cell::empty(), Cell::of(d.D2), Cell::of(d.K2)});
            }
        }
}

}  // namespace

// Cells are matched to these names by position only, so the order here must equal the order in
// which the mode's row function pushes its cells. A column added in one place needs its cell in
// the other.
std::vector<std::string> embeddingColumns(EmbeddingTable mode) {
    switch (mode) {
        case EmbeddingTable::Suggest:
            return {"file", "ncols", "N", "quantity", "rule", "column", "value", "chosen"};
        case EmbeddingTable::MutualInformation:
            return {"file", "column", "N", "boxes", "tau", "I", "autocorrelation"};
        case EmbeddingTable::FalseNearest:
            return {"file", "norm", "m", "t", "w", "N", "counted", "false_by_ratio", "false_by_size", "false", "share",
                    "suggested"};
        case EmbeddingTable::Cao:
            return {"file", "norm", "m", "t", "w", "N", "E", "E_star", "E1", "E2", "suggested", "noise_like"};
        case EmbeddingTable::CorrelationDimension:
            return {"file", "norm", "m", "t", "w", "N", "Nemb", "convention", "region_low", "region_high",
                    "region_pairs", "D2", "K2", "saturation", "D2_estimate", "K2_estimate"};
        case EmbeddingTable::None:
            break;
    }
    // Reached for None: no columns, just as addEmbeddingRows adds no rows.
    return {};
}

embedding::EmbeddingSettings embeddingSettings(const ScanSettings& s, tesk::norm norm) {
    embedding::EmbeddingSettings es;
    es.maxDelay = s.maxDelay;
    es.boxes = s.boxes;
    es.maxDimension = s.maxDimension;
    // Every norm other than MAX becomes EUCLIDEAN. The delay and w keep their defaults here;
    // callers that need them set them on the returned copy.
    es.fnnNorm = norm == tesk::MAX ? tesk::MAX : tesk::EUCLIDEAN;
    es.threads = s.threads;
    return es;
}

// Rows are appended to table, so calls for several files build one table.
void addEmbeddingRows(const ScanSettings& s, const std::string& file, const recurrence::Parameters& p,
                      ResultsTable& table) {
    switch (s.embeddingTable) {
        case EmbeddingTable::Suggest: return suggestionRows(s, file, p, table);
        case EmbeddingTable::MutualInformation: return mutualInformationRows(s, file, p, table);
        case EmbeddingTable::FalseNearest: return falseNearestRows(s, file, p, table);
        case EmbeddingTable::Cao: return caoRows(s, file, p, table);
        case EmbeddingTable::CorrelationDimension: return dimensionRows(s, file, p, table);
        case EmbeddingTable::None: break;
    }
}

// Chooses the delays first, because the dimension is then sought at each of them. The message
// grows alongside, one clause per choice, each ending in a semicolon.
AutoEmbedding autoEmbedding(const ScanSettings& s, const std::string& file, const recurrence::Parameters& p) {
    AutoEmbedding a;
    embedding::EmbeddingSettings es = embeddingSettings(s, p.norm);
    std::string said = file + ":";
    if (s.autoT) {
        const embedding::DelaySuggestion d = embedding::suggestDelay(embedding::mutualInformation(p.x, p.ncols, es),
                                                                     embedding::autocorrelation(p.x, p.ncols, es));
        a.t = {d.t};
        said += " -t auto: t = " + std::to_string(d.t) + " (" + d.rule + ");";
    } else {
        a.t = s.t;
    }
    for (int t : a.t) {
        if (!s.autoM) {
            // The whole -m list is stored for each delay, so that a.m keeps one entry per entry of
            // a.t.
            a.m.push_back(s.m);
            continue;
        }
        const embedding::FalseNearest f = embedding::falseNearest(p.x, p.ncols, t, es);
        int m = f.suggestion;
        std::string rule = std::string("false nearest neighbours, ") + normWord(es.fnnNorm);
        // A suggestion of 0 means none found, and the next rule is tried: false nearest
        // neighbours, then Cao, then the largest m. With 0 from the first and 4 from Cao, m is 4
        // and the rule reads Cao; with 0 from both and maxDimension 10, m is 10. Cao is computed
        // only when it is needed.
        if (m == 0) {
            m = embedding::cao(p.x, p.ncols, t, es).suggestion;
            rule = "Cao";
        }
        if (m == 0) {
            m = s.maxDimension;
            rule = "none found, the largest m tried";
        }
        a.m.push_back({m});
        said += " -m auto: m = " + std::to_string(m) + " at t = " + std::to_string(t) + " (" + rule + ");";
    }
    // Drops the semicolon after the last clause, so that the closing words follow it directly.
    said.pop_back();
    a.said = "tesk-scan: " + said + ", from the whole series";
    return a;
}

}  // namespace scan

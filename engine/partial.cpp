// Partial sweeps of column ranges, their merge and their finish (see tesk.h).
// A partial is the object's own sweep restricted to a range: the same plan,
// the same threads and the same join of adjacent ranges, so that finishing the
// merged partials repeats the object's arithmetic and counting exactly.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fpstate.h"
#include "order_patterns.h"
#include "local_thresholds.h"
#include "partial_check.h"
#include "second_series.h"
#include "sweep_columns.h"
#include "sweep_measures.h"
#include "sweep_ranges.h"
#include "sweep_setup.h"
#include "tesk.h"
#include "textformat.h"
#include "thread_team.h"

namespace recurrence {

namespace {

// Sweeps a range of columns into a partial, joins partials of adjacent ranges and turns the one
// that covers all columns into a result. Each partial carries a key of its parameters and a hash
// of its series, and merge refuses partials whose keys differ. Histograms travel as sorted lists
// of non-zero cells and become dense again in finish. Lines that cross the edge of a range are
// kept apart in earlierLineEnds and openLines, until a merge completes them or finish closes them
// at the edge of the plot.
std::string text(int64_t v) { return std::to_string(v); }

// 64-bit FNV-1a over the values' bit patterns, four bytes at a time.
uint64_t seriesHash(const std::vector<float>& x, const std::vector<float>* y) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    auto add = [&](const std::vector<float>& s) {
        // The length goes in before the values, so that moving the boundary between x and y
        // changes the hash: 1, 2 with 3 is not the same input as 1 with 2, 3.
        mix(s.size());
        for (float v : s) {
            uint32_t bits;
            // Hashing bits means that 0 and -0 differ, while a NaN matches a NaN of the same bit
            // pattern.
            std::memcpy(&bits, &v, sizeof bits);
            mix(bits);
        }
    };
    add(x);
    if (y) add(*y);
    return h;
}

// Lets thresholds be compared by their bits, which is stricter than == for 0 and -0 and, unlike
// ==, finds a NaN equal to itself.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// What the object refuses, in its words.
void checkParameters(const Parameters& p) {
    std::string problem = tesk::embeddingProblem(static_cast<long long>(p.x.size()), p.ncols, p.m, p.t, p.norm);
    if (problem.empty() && !(problem = secondseries::problem(p)).empty()) problem = secondseries::sentence(problem);
    // The key and its blob name one threshold and one shape of vectors.
    if (problem.empty() && secondseries::ownShape(p))
        problem = "Partial sweeps of a joint plot whose second series has its own columns or threshold are not "
                  "offered; use run(), or the same columns and threshold for both series.";
    if (!problem.empty()) throw std::invalid_argument(problem);
    localthresholds::refuse(p, "A partial sweep");
}

// Walks the lengths upwards and skips empty ones, so the cells come out strictly increasing, as
// sum needs them: 0, 0, 5, 0, 1 becomes (2, 5), (4, 1).
SparseHistogram sparse(const std::vector<int64_t>& dense) {
    SparseHistogram cells;
    for (size_t k = 0; k < dense.size(); ++k)
        if (dense[k] != 0) cells.emplace_back(static_cast<int64_t>(k), dense[k]);
    return cells;
}

// Merges two lists sorted by length in one pass and adds the counts where both have a length: (2,
// 1), (5, 3) and (5, 4) give (2, 1), (5, 7). The result is sorted again, so sums can be nested.
SparseHistogram sum(const SparseHistogram& a, const SparseHistogram& b) {
    SparseHistogram total;
    total.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // The tests for an exhausted list stand before the comparisons, so that neither a[i] nor
        // b[j] is read past its end.
        if (j == b.size() || (i < a.size() && a[i].first < b[j].first))
            total.push_back(a[i++]);
        else if (i == a.size() || b[j].first < a[i].first)
            total.push_back(b[j++]);
        else {
            total.emplace_back(a[i].first, a[i].second + b[j].second);
            ++i, ++j;
        }
    }
    return total;
}

// Lines the join completed, each with its mirror image.
SparseHistogram linesOf(std::vector<int64_t> lengths) {
    // Sorting brings equal lengths together and leaves the cells in the order sum expects: 7, 3, 7
    // becomes (3, 2), (7, 4).
    std::sort(lengths.begin(), lengths.end());
    SparseHistogram cells;
    for (int64_t length : lengths) {
        if (cells.empty() || cells.back().first != length) cells.emplace_back(length, 0);
        cells.back().second += 2;
    }
    return cells;
}

// The reverse of sparse, with the Nemb + 2 slots that sweepRange gives its histograms. A length is
// checked before it serves as an index, since a cell outside the plot would write past the vector.
std::vector<int64_t> dense(const SparseHistogram& cells, int64_t Nemb, const char* name) {
    std::vector<int64_t> hist(static_cast<size_t>(Nemb) + 2, 0);
    for (const auto& [length, count] : cells) {
        if (length < 0 || length > Nemb)
            throw std::invalid_argument(std::string("The partial's ") + name + " has a cell at length " + text(length) +
                                        " outside 0 .. Nemb = " + text(Nemb) + "; finish partials made by sweepRange and merge.");
        hist[static_cast<size_t>(length)] += count;
    }
    return hist;
}

// Names the first parameter in which two keys differ.
std::string keyDifference(const PartialKey& a, const PartialKey& b) {
    if (a.Nemb != b.Nemb) return "Nemb " + text(a.Nemb) + " and " + text(b.Nemb);
    if (a.w != b.w) return "Theiler windows " + text(a.w) + " and " + text(b.w);
    if (bitsOf(a.e) != bitsOf(b.e)) return "thresholds " + textformat::general(a.e, 9) + " and " + textformat::general(b.e, 9);
    if (a.kind != b.kind) return "kinds of plot";
    if (a.norm != b.norm) return "norms";
    if (a.ncols != b.ncols) return "columns per data point " + text(a.ncols) + " and " + text(b.ncols);
    if (a.m != b.m) return "embedding dimensions " + text(a.m) + " and " + text(b.m);
    if (a.t != b.t) return "embedding delays " + text(a.t) + " and " + text(b.t);
    // Reached when every other parameter agrees, so for keys that differ it can only be the series
    // hash.
    return "series";
}

// Partials that decode would refuse are refused here too, in the caller's terms.
void checkPartial(const Partial& partial, const char* which) {
    const std::string why = partialcheck::problem(partial);
    if (!why.empty())
        throw std::invalid_argument(std::string("The ") + which + " is not one that sweeps and merges make (" + why +
                                    "); use partials made by sweepRange, merge or decode.");
}

}  // namespace

// Compares the threshold by bits, as keyDifference does. A field added to the key belongs in both,
// or the message of merge would blame the series for it.
bool PartialKey::operator==(const PartialKey& o) const {
    return Nemb == o.Nemb && w == o.w && bitsOf(e) == bitsOf(o.e) && kind == o.kind && norm == o.norm &&
           ncols == o.ncols && m == o.m && t == o.t && series == o.series;
}

std::vector<ColumnRange> splitColumns(int64_t Nemb, int64_t count) {
    if (Nemb < 1 || count < 1)
        throw std::invalid_argument("Cannot split " + text(Nemb) + " columns into " + text(count) +
                                    " ranges; use at least one column and at least one range.");
    // Asks for no more ranges than there are columns: 10 ranges of 3 columns become a request for
    // 3.
    const std::vector<int64_t> edges = sweepranges::equalWorkEdges(Nemb, 0, Nemb, std::min(count, Nemb));
    std::vector<ColumnRange> ranges;
    // Neighbouring ranges share an edge, the end of one being the start of the next, which is the
    // adjacency that merge asks for.
    for (size_t k = 0; k + 1 < edges.size(); ++k) ranges.push_back({edges[k], edges[k + 1]});
    return ranges;
}

Partial sweepRange(const Parameters& p, float e, int64_t firstColumn, int64_t endColumn) {
    DefaultFloatingPointState fpstate;
    // NaN needs its own test, as e < 0 is false for it.
    if (std::isnan(e) || e < 0)
        throw std::invalid_argument("The threshold e = " + textformat::general(e) +
                                    " has no partial sweep (distance plots are not offered); use a threshold of 0 or more.");
    checkParameters(p);
    const int64_t Nemb = embeddedVectors(p);
    // Checked before any histogram is allocated or any column swept. The end is exclusive, so
    // endColumn = Nemb is valid and a range holds at least one column.
    if (!(0 <= firstColumn && firstColumn < endColumn && endColumn <= Nemb))
        throw std::invalid_argument("The column range " + text(firstColumn) + " .. " + text(endColumn) +
                                    " (end excluded) is empty or outside the plot; use 0 <= first < end <= Nemb = " +
                                    text(Nemb) + ".");

    Partial partial;
    PartialKey& key = partial.key;
    key.Nemb = Nemb;
    // As run() hands the window to the object, whose window is an int.
    key.w = std::max<int64_t>(0, std::min<int64_t>(p.w, INT_MAX));
    // The key holds the threshold actually swept with. Under order patterns that is the fixed one,
    // so partials made with different e still merge.
    key.e = p.norm == tesk::OP ? orderpatterns::threshold : e;
    key.kind = p.kind;
    key.norm = p.norm;
    key.ncols = p.ncols;
    key.m = p.m;
    key.t = p.t;
    // For an RP the second series plays no part, so whatever p.y holds does not change the key.
    key.series = seriesHash(p.x, p.kind == tesk::RP ? nullptr : &p.y);
    partial.firstColumn = firstColumn;
    partial.endColumn = endColumn;

    // Under order patterns the object sweeps the codes; with one value per
    // vector there are none and it keeps the series (after a warning the
    // library leaves to the callers).
    std::vector<float> x, y;
    const std::vector<float>* first = &p.x;
    const std::vector<float>* second = p.kind == tesk::RP ? &p.x : &p.y;
    if (p.norm == tesk::OP && p.m * p.ncols > 1) {
        std::vector<float> window;
        x = orderpatterns::codes(p.x, p.ncols, p.m, p.t, Nemb, window);
        if (p.kind != tesk::RP) y = orderpatterns::codes(p.y, p.ncols, p.m, p.t, Nemb, window);
        // x and y are declared before the setup and so outlive it, while p keeps its own series
        // untouched.
        first = &x;
        second = p.kind == tesk::RP ? &x : &y;
    }
    const sweepsetup::SweepSetup setup({*first, *second, p.ncols, p.m, p.t, p.kind, p.norm, Nemb, key.w, key.e,
                                        /*distPlot=*/false, /*keepPoints=*/false});

    sweepranges::SweptColumns range;
    range.firstColumn = firstColumn;
    range.endColumn = endColumn;
    // The histograms are indexed by line length, not by column, so they have the size for the
    // whole plot however narrow the range is.
    for (auto* hist : {&range.histL, &range.histV, &range.histT1, &range.histT2}) hist->assign(static_cast<size_t>(Nemb) + 2, 0);
    const int64_t wanted = threadteam::threadsFor(p.threads);
    std::function<void(int64_t)> columnsDone;
    // The sweep reports plot columns, the caller hears of its own range: column 120 of the range
    // 100 .. 150 becomes 20 of 50. Without a progress function columnsDone stays empty.
    if (p.progress)
        columnsDone = [&](int64_t a) { p.progress(a - firstColumn, endColumn - firstColumn); };
    sweepranges::sweepColumns(setup.plan(), range, sweepranges::usefulThreads(wanted, endColumn - firstColumn), columnsDone);

    partial.nPoints = range.nPoints;
    partial.histL = sparse(range.histL);
    partial.histV = sparse(range.histV);
    partial.histT1 = sparse(range.histT1);
    partial.histT2 = sparse(range.histT2);
    // These lists hold the lines that cross the edges of the range. They are moved, not copied, as
    // range is not used again.
    partial.earlierLineEnds = std::move(range.earlierLineEnds);
    partial.openLines = std::move(range.openLines);
    return partial;
}

Partial merge(const Partial& a, const Partial& b) {
    // Both partials are checked before anything is compared or added, so the sums below start from
    // lists that passed the check.
    checkPartial(a, "first partial");
    checkPartial(b, "second partial");
    if (a.key != b.key)
        throw std::invalid_argument("The partials differ in their " + keyDifference(a.key, b.key) +
                                    "; merge partials of one series swept with the same parameters.");
    // The order of the arguments matters: 0 .. 10 with 10 .. 25 gives 0 .. 25, but the same two
    // swapped are refused.
    if (a.endColumn != b.firstColumn)
        throw std::invalid_argument("The partials of columns " + text(a.firstColumn) + " .. " + text(a.endColumn) +
                                    " and " + text(b.firstColumn) + " .. " + text(b.endColumn) +
                                    " (ends excluded) are not adjacent; merge a partial with the one that begins where it ends.");
    // Network counts must be in both or in neither, since the joined lists would otherwise lack
    // the nodes of one range.
    if (a.network.has_value() != b.network.has_value())
        throw std::invalid_argument(std::string("The ") + (a.network ? "first" : "second") +
                                    " partial has network counts and the other has none; sweep every range with "
                                    "networkRange (tesk.sweep_range(..., network=True)) to merge their networks.");
    Partial joined;
    joined.key = a.key;
    // Starts from a copy of the first network and appends the second's nodes, so a node's place in
    // the lists still follows its column.
    if (a.network) {
        // The nodes of adjacent ranges follow one another.
        PartialNetwork& net = joined.network.emplace(*a.network);
        for (auto [to, from] : {std::pair{&net.degree, &b.network->degree}, std::pair{&net.triangles, &b.network->triangles},
                                std::pair{&net.neighbourDegrees, &b.network->neighbourDegrees}})
            to->insert(to->end(), from->begin(), from->end());
    }
    joined.firstColumn = a.firstColumn;
    joined.endColumn = b.endColumn;
    joined.nPoints = a.nPoints + b.nPoints;
    std::vector<int64_t> completed;
    // Matches the lines left open at the end of a with those that b found to have begun earlier.
    // Lines with both ends now known come back in completed; those that still cross an outer edge
    // stay in the lists of joined.
    sweepcolumns::joinLineEdges({a.earlierLineEnds, a.openLines}, {b.earlierLineEnds, b.openLines},
                                joined.earlierLineEnds, joined.openLines, completed);
    // The completed lines are in neither input's histogram, so they are added here, and to histL
    // alone. completed is given up to linesOf, its last use.
    joined.histL = sum(sum(a.histL, b.histL), linesOf(std::move(completed)));
    joined.histV = sum(a.histV, b.histV);
    joined.histT1 = sum(a.histT1, b.histT1);
    joined.histT2 = sum(a.histT2, b.histT2);
    // Forged partials, each within the rule, can still add up to more than
    // the union holds.
    const std::string why = partialcheck::problem(joined);
    if (!why.empty())
        throw std::invalid_argument("The partial sweeps do not fit together: in their union, " + why +
                                    "; merge partials of adjacent ranges of one series made with the same parameters.");
    return joined;
}

Result finish(const Partial& whole) {
    checkPartial(whole, "partial");
    const int64_t Nemb = whole.key.Nemb;
    // Only the full range can be finished, because a smaller one still has lines whose other part
    // lies in a neighbouring range.
    if (whole.firstColumn != 0 || whole.endColumn != Nemb || Nemb < 1)
        throw std::invalid_argument("The partial covers columns " + text(whole.firstColumn) + " .. " + text(whole.endColumn) +
                                    " (end excluded), not all " + text(Nemb) +
                                    "; merge the partials of every range before finishing.");
    // Tested before closeLastLines is given these lines, so that each start it sees is a column of
    // the plot.
    for (const auto& line : whole.openLines)
        if (line.second < 0 || line.second >= Nemb)
            throw std::invalid_argument("The partial has an open line without a first column inside the plot; "
                                        "finish partials made by sweepRange and merge.");
    // Nothing lies before column 0, so in a partial of all columns this list has to be empty.
    if (!whole.earlierLineEnds.empty())
        throw std::invalid_argument("The partial of all columns has lines that began before its first column; "
                                    "finish partials made by sweepRange and merge.");
    Result r;
    r.e = whole.key.e;
    r.nPoints = whole.nPoints;
    r.histL = dense(whole.histL, Nemb, "histL");
    r.histV = dense(whole.histV, Nemb, "histV");
    r.histT1 = dense(whole.histT1, Nemb, "histT1");
    r.histT2 = dense(whole.histT2, Nemb, "histT2");
    // No later range can end the lines still open after the last column, so they are entered in
    // histL here. This has to happen before finishResult, which would otherwise work without them.
    sweepcolumns::closeLastLines(whole.openLines, Nemb, r.histL);
    finishResult(r, Nemb);
    return r;
}

// Undoes the embedding: 98 vectors with m = 3 and t = 1 need 98 + 2 * 1 = 100 data points. The
// cast comes before the product, so it is formed in 64 bits.
int64_t seriesPoints(const Partial& partial) {
    checkPartial(partial, "partial");
    return partial.key.Nemb + (static_cast<int64_t>(partial.key.m) - 1) * partial.key.t;
}

}  // namespace recurrence

// The rule of what a partial sweep can be (see partial_check.h).
#include "partial_check.h"

#include <cstdint>

namespace partialcheck {

namespace {

std::string keyProblem(const recurrence::PartialKey& key) {
    if (key.Nemb < 1 || key.Nemb > recurrence::maxPartialColumns || key.w < 0 || !(key.e >= 0) ||
        static_cast<int>(key.kind) < 0 || key.kind > tesk::JRP || static_cast<int>(key.norm) < 0 ||
        key.norm > tesk::OP || key.ncols < 1 || key.m < 1 || key.t < 1)
        return "its parameters are not those of a partial sweep";
    // Nemb < 2^31 and (m-1)*t < 2^62: N is exact in 64 bits.
    const int64_t points = key.Nemb + (static_cast<int64_t>(key.m) - 1) * key.t;
    if (points > recurrence::maxPartialSeriesValues / key.ncols)
        return "its series of " + std::to_string(points) + " data points of " + std::to_string(key.ncols) +
               " columns exceeds the limit of " + std::to_string(recurrence::maxPartialSeriesValues) + " values";
    return "";
}

// Lengths 1 .. Nemb ascending, counts > 0, and the lengths of the lines or
// times adding up to at most limit pairs.
bool histogramHolds(const recurrence::SparseHistogram& cells, int64_t Nemb, int64_t limit) {
    int64_t previous = 0, used = 0;
    for (const auto& [length, count] : cells) {
        if (length <= previous || length > Nemb || count <= 0 || count > (limit - used) / length) return false;
        used += length * count;
        previous = length;
    }
    return true;
}

// Diagonals 0 .. Nemb-1 ascending, each line's column as columnFits says.
template <class Fits>
bool edgeLinesFit(const recurrence::EdgeLines& lines, int64_t Nemb, Fits columnFits) {
    int64_t previous = -1;
    for (const auto& [diagonal, column] : lines) {
        if (diagonal <= previous || diagonal >= Nemb || !columnFits(column)) return false;
        previous = diagonal;
    }
    return true;
}

// One entry per node of the range, each inside the bounds that its degree
// sets (every neighbour has degree 1 at least and Nemb-1 at most), and
// degrees adding up to no more than the range's points.
std::string networkProblem(const recurrence::PartialNetwork& net, int64_t width, int64_t Nemb, int64_t nPoints) {
    const size_t nodes = static_cast<size_t>(width);
    if (net.degree.size() != nodes || net.triangles.size() != nodes || net.neighbourDegrees.size() != nodes)
        return "its network counts are not one per node of its columns";
    int64_t degreeSum = 0;
    for (size_t i = 0; i < nodes; ++i) {
        const int64_t k = net.degree[i];
        // k < 2^31, so that k(k-1)/2 and k(Nemb-1) stay below 2^62.
        if (k < 0 || k >= Nemb) return "its network has a degree outside 0 .. Nemb-1";
        if (net.triangles[i] < 0 || net.triangles[i] > k * (k - 1) / 2)
            return "its network has a node with more triangles than pairs of neighbours";
        if (net.neighbourDegrees[i] < k || net.neighbourDegrees[i] > k * (Nemb - 1))
            return "its network has neighbour degrees that its degrees cannot have";
        degreeSum += k;
    }
    if (degreeSum > nPoints) return "its network has more edges than its columns hold points";
    return "";
}

}  // namespace

std::string problem(const recurrence::Partial& partial) {
    std::string why = keyProblem(partial.key);
    if (!why.empty()) return why;
    const int64_t first = partial.firstColumn, end = partial.endColumn, Nemb = partial.key.Nemb;
    if (!(0 <= first && first < end && end <= Nemb) || partial.nPoints < 0)
        return "its column range is empty or outside the plot";
    // Below 2^62, so that twice this is a count too.
    const int64_t pairs = (end - first) * Nemb;
    if (partial.nPoints > pairs) return "it counts more points than its columns hold";
    // Diagonal lines are counted with their mirror images.
    if (!histogramHolds(partial.histL, Nemb, 2 * pairs)) return "histL has a cell that its columns cannot hold";
    if (!histogramHolds(partial.histV, Nemb, pairs)) return "histV has a cell that its columns cannot hold";
    if (!histogramHolds(partial.histT1, Nemb, pairs)) return "histT1 has a cell that its columns cannot hold";
    if (!histogramHolds(partial.histT2, Nemb, pairs)) return "histT2 has a cell that its columns cannot hold";
    if (!edgeLinesFit(partial.earlierLineEnds, Nemb, [&](int64_t c) { return first > 0 && first <= c && c < end; }))
        return "earlierLineEnds has a line out of range";
    if (!edgeLinesFit(partial.openLines, Nemb,
                      [&](int64_t c) { return c == -1 ? first > 0 : first <= c && c < end; }))
        return "openLines has a line out of range";
    if (partial.network) return networkProblem(*partial.network, end - first, Nemb, partial.nPoints);
    return "";
}

}  // namespace partialcheck

// Listings of the five histograms, on the console and as text files.
//
// Cell k of a histogram is the count for length or time k; listings start at
// k = 1 and stop at the first negative cell, the end marker behind cell Nemb.
// A distance plot has no histograms worth listing: its files stay empty.
#include "blockfile.h"
#include "tesk.h"
#include "textformat.h"

namespace {

// Appends "k<separator>count\n" for every listed cell, spilling as it goes.
template <typename Spill>
void appendHistogram(std::string& text, const std::vector<int64_t>& histogram, const char* separator,
                     Spill spill) {
    for (size_t k = 1; k < histogram.size() && histogram[k] >= 0; ++k) {
        textformat::appendInteger(text, static_cast<long long>(k));
        text += separator;
        textformat::appendInteger(text, histogram[k]);
        text += '\n';
        spill();
    }
}

void listHistogram(const std::vector<int64_t>& histogram, bool distPlot) {
    if (distPlot) return;
    std::string text;
    appendHistogram(text, histogram, ":\t", [&] { writers::spillToStdout(text); });
    writers::spillToStdout(text, true);
}

bool writeHistogram(const std::string& file, const std::vector<int64_t>& histogram, bool distPlot) {
    writers::BlockFile out(file);
    if (out.failed()) return false;
    if (!distPlot) appendHistogram(out.block(), histogram, " ", [&] { out.spill(); });
    return out.finish();
}

}  // namespace

void tesk::showHistL() { listHistogram(histL, distPlot); }
void tesk::showCumhistL() { listHistogram(cumhistL, distPlot); }
void tesk::showHistV() { listHistogram(histV, distPlot); }
void tesk::showHistT1() { listHistogram(histT1, distPlot); }
void tesk::showHistT2() { listHistogram(histT2, distPlot); }
bool tesk::showHistL(std::string file) { return writeHistogram(file, histL, distPlot); }
bool tesk::showCumhistL(std::string file) { return writeHistogram(file, cumhistL, distPlot); }
bool tesk::showHistV(std::string file) { return writeHistogram(file, histV, distPlot); }
bool tesk::showHistT1(std::string file) { return writeHistogram(file, histT1, distPlot); }
bool tesk::showHistT2(std::string file) { return writeHistogram(file, histT2, distPlot); }

// Fuzz target for the data series reader.
//
// Input: byte 0 picks the data delimiter, byte 1 whether there is a second
// file and where the rest is split between the two; the rest is file text.
// The reader must never crash, and what it hands on must be consistent: the
// series read from a file is the series read from the same text in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reader.h"
#include "scratch.h"

namespace {

char delimiterOf(uint8_t choice) {
    static const char usual[] = {'\t', ',', ' ', ';', '\0', '\n', '.', '-'};
    return choice < 32 ? usual[choice % 8] : static_cast<char>(choice);
}

bool sameValues(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k]) && !(a[k] != a[k] && b[k] != b[k])) return false;  // NaN equals NaN here
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const char delimiter = delimiterOf(data[0]);
    const bool twoFiles = data[1] & 1;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string first = text, second;
    if (twoFiles) {
        size_t split = text.size() * (data[1] >> 1) / 127;
        first = text.substr(0, split);
        second = text.substr(split);
    }

    std::vector<float> inMemory;
    const size_t stop = readValues(first, delimiter, inMemory);
    if (stop > first.size()) fuzzing::fault("readValues stopped past the end of the text");
    const long long columns = countColumns(first, delimiter);
    if (columns < 0 || columns > static_cast<long long>(first.size())) fuzzing::fault("column count out of range");

    const std::string firstPath = fuzzing::scratchPath("x.txt"), secondPath = fuzzing::scratchPath("y.txt");
    fuzzing::writeFile(firstPath, first);
    if (twoFiles) fuzzing::writeFile(secondPath, second);
    DataSeries series;
    bool read;
    {
        fuzzing::QuietConsole quiet;
        read = readDataSeries(firstPath, twoFiles ? secondPath : "none", delimiter, series);
    }
    if (!sameValues(series.x, inMemory)) fuzzing::fault("file and memory give different series");
    if (read) {
        if (series.x.empty()) fuzzing::fault("an empty series was accepted");
        if (series.y.size() != series.x.size()) fuzzing::fault("the two series differ in length");
        if (series.count != static_cast<long long>(series.x.size())) fuzzing::fault("count is not the number of values");
        if (series.ncols < 0) fuzzing::fault("negative column count");
        (void)usedFilesLine(firstPath, twoFiles ? secondPath : "none", twoFiles, series);
    }
    return 0;
}

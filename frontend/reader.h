// Reader of the data series: plain-text numbers, the column count taken from
// the first line.
#ifndef TESK_READER_H
#define TESK_READER_H

#include <string>
#include <vector>

struct DataSeries {
    std::vector<float> x;
    std::vector<float> y;  // the second series, or a copy of x
    int ncols = 0;         // columns of the first file
    long long count = 0;   // values read from each file
};

// Reads the first file and, unless it is "none", the second, with the checks
// that two series must pass. Warnings and errors go to standard error;
// returns false after an error.
bool readDataSeries(const std::string& firstFile, const std::string& secondFile, char delimiter,
                    DataSeries& series);

// The console line naming the files read, with its newline.
std::string usedFilesLine(const std::string& firstFile, const std::string& secondFile, bool twoSeries,
                          const DataSeries& series);

// The parts of the reader, for the tests.
long long countColumns(const std::string& text, char delimiter);
// Appends the numbers of text to values (the delimiter separates like a
// blank) and returns the offset of the first text that is not a number, or
// text.size() when every word was a number.
size_t readValues(std::string text, char delimiter, std::vector<float>& values);

#endif

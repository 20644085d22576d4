// Progress meter: one line on standard error, redrawn in place.
#include <cstdio>
#include <string>

#include "fpstate.h"
#include "tesk.h"
#include "textformat.h"

namespace {

constexpr int barCells = 30;
// The line is assembled as in a 512-byte buffer: at most 511 characters, the
// rest of a longer line is cut.
constexpr size_t lineCapacity = 511;

void appendCut(std::string& line, const std::string& text) {
    size_t room = lineCapacity - line.size();
    line.append(text, 0, text.size() < room ? text.size() : room);
}

void appendRepeated(std::string& line, long long count, char c) {
    if (count <= 0) return;
    size_t room = lineCapacity - line.size();
    line.append(static_cast<unsigned long long>(count) < room ? static_cast<size_t>(count) : room, c);
}

// scale*done/n divided in single precision, plus 0.5 in double, truncated.
long long scaledShare(long long scale, long long done, long n) {
    float numerator = static_cast<float>(static_cast<double>(scale) * static_cast<double>(done));
    float divisor = n == 0 ? 1e-9f : static_cast<float>(n);
    double value = static_cast<double>(numerator / divisor) + 0.5;
    if (value > 1e18) return 1000000000000000000LL;  // far beyond any bar; avoids an undefined conversion
    if (value < -1e18) return -1000000000000000000LL;
    return static_cast<long long>(value);
}

}  // namespace

int tesk::progressmeter(long i, long n, std::string label) const {
    DefaultFloatingPointState fpstate;
    long long done = static_cast<long long>(i) + 1;
    if (done > n) done = n;
    long long filled = scaledShare(barCells, done, n);
    unsigned percent = static_cast<unsigned>(scaledShare(100, done, n));

    label.resize(std::char_traits<char>::length(label.c_str()));  // "%s" stops at a zero byte
    std::string line;
    line.reserve(lineCapacity);
    appendCut(line, "\r" + label + " |");
    appendRepeated(line, filled, '*');
    appendRepeated(line, barCells - filled, '.');
    std::string percentText = textformat::integer(percent);
    if (percentText.size() < 3) percentText.insert(0, 3 - percentText.size(), ' ');
    appendCut(line, "| " + percentText + "% ");
    std::fputs(line.c_str(), stderr);
    return 0;
}

// Fuzz target for the option scan and the number conversions of the command
// line. The input is split at zero bytes into command-line words; the scan
// never touches a file, so any word is safe to try.
//
// Every word must convert as atoi would (saturated at the int range rather
// than undefined) and as atof narrowed to float.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "options.h"
#include "scratch.h"

namespace {

int saturatedAtoi(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);  // saturates at the long long range
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool sameFloat(float a, float b) { return a == b || (a != a && b != b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512) return 0;
    std::vector<std::string> words = fuzzing::commandWords(data, size, {"tesk"});

    for (size_t k = 1; k < words.size(); ++k) {
        const char* text = words[k].c_str();
        if (integerArgument(text) != saturatedAtoi(text)) fuzzing::fault("integer option differs from atoi");
        if (!sameFloat(thresholdArgument(text), static_cast<float>(std::strtod(text, nullptr))))
            fuzzing::fault("threshold differs from atof narrowed to float");
    }

    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Scan scan;
    {
        fuzzing::QuietConsole quiet;
        scan = scanOptions(static_cast<int>(words.size()), argv.data());
    }
    if (scan.end == ScanEnd::UnexpectedArgument &&
        std::find(words.begin() + 1, words.end(), scan.unexpectedArgument) == words.end())
        fuzzing::fault("an unexpected argument that is no word of the command line");
    if (scan.settings.pointFile != noFile && !scan.settings.keepPoints) fuzzing::fault("a point file without its points");
    return 0;
}

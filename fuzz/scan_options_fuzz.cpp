// Fuzz target for tesk-scan's command line. The input is split at zero bytes
// into words; parsing never touches a file, so any word is safe to try.
//
// Every parse ends in a run, in help or version text with status 0, or in a
// refusal of one line with status 2.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan_options.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512) return 0;
    const std::vector<std::string> words = fuzzing::commandWords(data, size);

    scan::ParseOutcome outcome = scan::parseOptions(words);
    if (outcome.run) {
        if (outcome.status != 0 || !outcome.error.empty()) fuzzing::fault("a run with a refusal");
        const scan::ScanSettings& s = outcome.settings;
        if (s.files.empty() || s.m.empty() || s.t.empty() || s.w.empty() || s.lmin.empty() || s.vmin.empty())
            fuzzing::fault("a run without a file or a parameter value");
        // -m auto and -t auto hold one placeholder 0 until each file's suggestion is known.
        for (int m : s.m)
            if (m < 1 && !(s.autoM && s.m.size() == 1)) fuzzing::fault("a run with m below 1");
        for (int t : s.t)
            if (t < 1 && !(s.autoT && s.t.size() == 1)) fuzzing::fault("a run with t below 1");
        for (float e : s.thresholds)
            if (!(e > 0) || std::isinf(e)) fuzzing::fault("a run with a threshold that is not a positive float");
        return 0;
    }
    if (outcome.status == 0) {
        if (outcome.out.empty() || !outcome.error.empty()) fuzzing::fault("an exit 0 without its text");
        return 0;
    }
    if (outcome.status != 2) fuzzing::fault("a refusal with a status other than 2");
    const std::string& line = outcome.error;
    if (line.rfind("ERROR: ", 0) != 0 || line.find('\n') != std::string::npos)
        fuzzing::fault("a refusal that is not one ERROR line");
    return 0;
}

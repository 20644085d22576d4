// Fuzz target for the whole command line, runTesk(argc, argv), on small files.
//
// Input: six bytes of settings, then the text of the data file (split in two
// when a second file is asked for). Settings byte by byte:
//   0  -j, -J, -r, -f TIF, -p, -c, -o, -s (one bit each, low bit first)
//   1  norm (2 bits), data delimiter (2 bits), threshold (4 bits)
//   2  m (4 bits), t (4 bits)
//   3  w (4 bits), l_min (4 bits)
//   4  v_min (4 bits), results delimiter (2 bits), results file existed
//      before (1 bit), run again on three worker threads and compare (1 bit)
//   5  where the point, histogram and results files go (2 bits each: a
//      scratch file, a scratch file, the full device, a missing directory),
//      then where the data is split between two files (2 bits)
// A run must end with status 0 or 1, never crash, and leave a results file
// that existed before with its old text followed only by whole lines.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run.h"
#include "scratch.h"

namespace {

const char* const integers[16] = {"1", "2", "3", "0", "-1", "4", "5", "10",
                                  "2147483647", "-2147483648", "1", "2", "1000", "-5", "99999999999", "7"};
const char* const thresholds[16] = {"1",   "0.5",  "0.1", "0",     "-1",    "-0.5", "nan",  "inf",
                                    "-inf", "1e50", "1e-40", "2", "-0", "0.001", "3e38", "-nan"};
const char* const norms[4] = {"EUC", "max", "MIN", "op"};
const char* const dataDelimiters[4] = {"\t", ",", " ", ";"};
const char* const resultsDelimiters[4] = {"\t", ",", ", ", ""};

const std::string earlierTable = "an earlier line of the table\n";

enum Destination { Scratch, ScratchToo, FullDevice, MissingDirectory };

std::string pathFor(Destination where, const std::string& name) {
    switch (where) {
        case FullDevice: return "/dev/full";
        case MissingDirectory: return fuzzing::scratchPath("missing/" + name);
        default: return fuzzing::scratchPath(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > 4096) return 0;
    const uint8_t flags = data[0];
    const bool second = flags & 0x01, joint = flags & 0x02, points = flags & 0x04, tif = flags & 0x08,
               histogram = flags & 0x10, cumulative = flags & 0x20, results = flags & 0x40, silent = flags & 0x80;
    const auto pointsTo = static_cast<Destination>(data[5] & 3);
    const auto histogramTo = static_cast<Destination>((data[5] >> 2) & 3);
    const auto resultsTo = static_cast<Destination>((data[5] >> 4) & 3);
    const bool resultsExisted = data[4] & 0x40;

    std::string text(reinterpret_cast<const char*>(data + 6), size - 6), secondText;
    if (second) {
        size_t split = text.size() * (1 + (data[5] >> 6)) / 5;
        secondText = text.substr(split);
        text.resize(split);
    }
    const std::string dataPath = fuzzing::scratchPath("x.txt"), secondPath = fuzzing::scratchPath("y.txt");
    const std::string pointPath = pathFor(pointsTo, tif ? "p.tif" : "p.txt");
    const std::string histogramPath = pathFor(histogramTo, "h.txt");
    const std::string resultsPath = pathFor(resultsTo, "r.txt");
    fuzzing::writeFile(dataPath, text);
    if (second) fuzzing::writeFile(secondPath, secondText);
    // Only files of the scratch directory are removed: the fuzzer runs as root
    // and must never unlink the full device.
    auto resetOutputs = [&] {
        if (pointsTo <= ScratchToo) ::unlink(pointPath.c_str());
        if (histogramTo <= ScratchToo) ::unlink(histogramPath.c_str());
        if (resultsTo <= ScratchToo) {
            if (resultsExisted)
                fuzzing::writeFile(resultsPath, earlierTable);
            else
                ::unlink(resultsPath.c_str());
        }
    };
    // The files a run left in the scratch directory; an image without its
    // date and time.
    auto outputs = [&] {
        std::vector<std::string> files(3);
        if (pointsTo <= ScratchToo) fuzzing::readFile(pointPath, files[0]);
        if (tif && files[0].size() >= 20) files[0].resize(files[0].size() - 20);
        if (histogramTo <= ScratchToo) fuzzing::readFile(histogramPath, files[1]);
        if (resultsTo <= ScratchToo) fuzzing::readFile(resultsPath, files[2]);
        return files;
    };
    resetOutputs();

    std::vector<std::string> words = {"tesk", "-i", dataPath};
    auto add = [&](std::initializer_list<std::string> more) { words.insert(words.end(), more); };
    if (second) add({"-j", secondPath});
    if (joint) add({"-J"});
    if (points) add({"-r", pointPath});
    if (tif) add({"-f", "TIF"});
    if (histogram) add({"-p", histogramPath});
    if (cumulative) add({"-c"});
    if (results) add({"-o", resultsPath, "-d", resultsDelimiters[(data[4] >> 4) & 3]});
    if (silent) add({"-s"});
    add({"-n", norms[data[1] & 3], "-D", dataDelimiters[(data[1] >> 2) & 3], "-e", thresholds[data[1] >> 4]});
    add({"-m", integers[data[2] & 15], "-t", integers[data[2] >> 4], "-w", integers[data[3] & 15], "-l",
         integers[data[3] >> 4], "-v", integers[data[4] & 15]});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    auto run = [&](const char* threads) {
        ::setenv("TESK_THREADS", threads, 1);
        fuzzing::QuietConsole quiet;
        return runTesk(static_cast<int>(argv.size()) - 1, argv.data());
    };
    const int status = run("1");
    // The same run on worker threads gives the same files.
    if (data[4] & 0x80) {
        const std::vector<std::string> single = outputs();
        resetOutputs();
        if (run("3") != status) fuzzing::fault("the exit status depends on the number of threads");
        if (outputs() != single) fuzzing::fault("the output files depend on the number of threads");
    }

    if (status != 0 && status != 1) fuzzing::fault("exit status other than 0 or 1");
    const bool mustFail = (results && resultsTo >= FullDevice) ||
                          (points && (pointsTo == MissingDirectory || (pointsTo == FullDevice && tif))) ||
                          (histogram && histogramTo == MissingDirectory);
    if (mustFail && status == 0) fuzzing::fault("an output file that cannot be written was reported as written");
    if (results && resultsTo <= ScratchToo) {
        std::string table;
        const bool exists = fuzzing::readFile(resultsPath, table);
        if (resultsExisted && (!exists || table.compare(0, earlierTable.size(), earlierTable) != 0))
            fuzzing::fault("the results file lost its earlier text");
        if (exists && !table.empty() && table.back() != '\n') fuzzing::fault("the results file ends in a partial line");
        if (status == 0 && (!exists || table.size() == (resultsExisted ? earlierTable.size() : 0)))
            fuzzing::fault("a run that succeeded appended no results line");
    }
    return 0;
}

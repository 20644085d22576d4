// Fuzz target for tesk-scan end to end, runScan(argc, argv), from fuzzed
// arguments and input files, in a scratch directory that is emptied after
// each input.
//
// Input: byte 0 the number of words (low 4 bits), then the words, each ended
// by a zero byte, then the text of x.txt, and after a further zero byte that
// of y.txt (for --cross and --joint). The run is given "-j 1 --size 64"
// first, so that a word may ask for more. Words that name a path (a slash)
// or a number of three digits or more (counts, sizes, threads) are not run:
// every file stays in the scratch directory and every run small.
//
// A run must end with status 0, 1 or 2, never crash; a status other than 0
// comes with an ERROR line on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scan_run.h"
#include "scratch.h"

namespace {

bool refusedWord(const std::string& word) {
    if (word.find('/') != std::string::npos) return true;
    size_t digits = 0;
    for (size_t k = 0; k <= word.size(); ++k) {
        if (k < word.size() && std::isdigit(static_cast<unsigned char>(word[k]))) {
            ++digits;
            continue;
        }
        if (digits >= 3 && !(k > digits && word[k - digits - 1] == '.')) return true;
        digits = 0;
    }
    return false;
}

// The run's directory inside the scratch directory as the working
// directory, once, and emptied of what the previous input left; its
// standard error goes to a file beside it.
const std::string& workDirectory() {
    static const std::string work = fuzzing::scratchPath("work");
    return work;
}

void freshDirectory() {
    static const bool entered = std::filesystem::create_directory(workDirectory()) && ::chdir(workDirectory().c_str()) == 0;
    if (!entered) std::abort();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(workDirectory(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 3072) return 0;
    const size_t count = data[0] & 15;
    std::vector<std::string> words = {"tesk-scan", "-j", "1", "--size", "64"};
    size_t k = 1;
    for (size_t w = 0; w < count; ++w) {
        std::string word;
        while (k < size && data[k] != 0) word += static_cast<char>(data[k++]);
        if (k == size) return 0;
        ++k;
        if (refusedWord(word)) return 0;
        words.push_back(word);
    }
    const std::string rest(reinterpret_cast<const char*>(data + k), size - k);
    const size_t split = rest.find('\0');
    freshDirectory();
    fuzzing::writeFile("x.txt", rest.substr(0, split));
    fuzzing::writeFile("y.txt", split == std::string::npos ? "" : rest.substr(split + 1));

    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int status;
    std::string errors;
    {
        fuzzing::QuietConsole quiet;
        // Standard error into a file, to read the ERROR line; standard input empty.
        const int err = ::open(fuzzing::scratchPath("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        const int savedIn = ::dup(0);
        ::dup2(err, 2);
        ::dup2(in, 0);
        ::close(err);
        ::close(in);
        status = scan::runScan(static_cast<int>(words.size()), argv.data());
        std::cerr.flush();
        ::dup2(savedIn, 0);
        ::close(savedIn);
    }
    fuzzing::readFile(fuzzing::scratchPath("stderr.txt"), errors);
    if (status != 0 && status != 1 && status != 2) fuzzing::fault("a status other than 0, 1 or 2");
    if (status != 0 && errors.find("ERROR: ") == std::string::npos) fuzzing::fault("a failure without an ERROR line");
    return 0;
}

// What the fuzz targets need around the code under test: the command-line
// words of an input, a scratch directory for the files of one input, and a
// console that swallows what the program prints so that the fuzzer's own log
// stays readable.
#ifndef TESK_FUZZ_SCRATCH_H
#define TESK_FUZZ_SCRATCH_H

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fuzzing {

// The input split at zero bytes into words, after the given ones; 24 words at
// the most, so that an input stays cheap to parse.
inline std::vector<std::string> commandWords(const uint8_t* data, size_t size, std::vector<std::string> words = {}) {
    std::string word;
    for (size_t k = 0; k < size && words.size() < 24; ++k) {
        if (data[k] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[k]);
        }
    }
    words.push_back(word);
    return words;
}

// One directory per fuzzing process, removed at exit.
inline const std::string& scratchDirectory() {
    static const std::string directory = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tesk-fuzz-XXXXXX";
        if (!mkdtemp(name.data())) std::abort();
        static std::string removeCommand = "rm -rf '" + name + "'";
        std::atexit([] {
            if (std::system(removeCommand.c_str()) != 0) {
            }
        });
        return name;
    }();
    return directory;
}

inline std::string scratchPath(const std::string& name) { return scratchDirectory() + "/" + name; }

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// A copy of the fuzzer's standard error, taken at the first call; sanitizer
// reports go there, so a crash stays visible while the console is quiet.
inline int realStandardError() {
    static const int fd = [] {
        int copy = ::dup(2);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(copy)));
        return copy;
    }();
    return fd;
}

// Standard output and standard error go to /dev/null while an object of this
// class lives.
class QuietConsole {
public:
    QuietConsole() {
        realStandardError();
        flushAll();
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietConsole() {
        flushAll();
        std::cout.clear();
        std::cerr.clear();
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    static void flushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// A broken promise of the code under test: report it and let the fuzzer
// keep the input.
[[noreturn]] inline void fault(const char* what) {
    std::string line = std::string("fuzz check failed: ") + what + "\n";
    if (::write(realStandardError(), line.data(), line.size()) < 0) {
    }
    std::abort();
}

}  // namespace fuzzing

#endif

// Runs the built tesk program in a scratch directory and collects what it
// printed, its exit status and the files it left.
#ifndef TESK_FRONTEND_BINARY_H
#define TESK_FRONTEND_BINARY_H

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace frontend_test {

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the program did not exit normally
};

// Limits set in the child before the program starts.
struct Limits {
    long fileSizeBytes = 0;     // RLIMIT_FSIZE (SIGXFSZ ignored, so writes fail with EFBIG)
    bool fileSizeSignal = false;  // leave SIGXFSZ as a shell's ulimit -f leaves it: a write past the limit kills
    long addressSpaceBytes = 0; // RLIMIT_AS
    std::vector<std::string> environment;  // added to the test's own, as NAME=value
    std::string standardInput;   // a file the program reads as standard input; empty: none
    std::string standardOutput;  // where standard output goes instead of being collected
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh directory holding a copy of the fixtures of tests/data/frontend.
class Workspace {
public:
    Workspace() {
        std::string base = (std::filesystem::temp_directory_path() / "tesk-frontend-XXXXXX").string();
        if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
        root_ = base;
        std::filesystem::create_directory(root_ / "work");
        std::filesystem::copy(std::filesystem::path(TESK_TEST_DATA) / "frontend", root_ / "work",
                              std::filesystem::copy_options::recursive);
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::string path(const std::string& name) const { return (root_ / "work" / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const { return readFile(path(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // Runs "tesk args..." with the scratch directory as working directory.
    Outcome run(const std::vector<std::string>& args, Limits limits = {}) const {
        return runProgram(TESK_BINARY, args, limits);
    }

    // The same for another program of the build.
    Outcome runProgram(const char* program, const std::vector<std::string>& args, Limits limits = {}) const {
        const std::string outPath = limits.standardOutput.empty() ? (root_ / "stdout").string() : limits.standardOutput;
        const std::string errPath = (root_ / "stderr").string();
        const std::string inPath = limits.standardInput.empty() ? "/dev/null" : limits.standardInput;
        const std::string workDir = (root_ / "work").string();
        std::vector<std::string> words{std::filesystem::path(program).filename().string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = limits.environment;
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        for (char** v = environ; *v; ++v) envp.push_back(*v);
        envp.push_back(nullptr);
        pid_t child = fork();
        if (child == 0) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open(inPath.c_str(), O_RDONLY);
            if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0 ||
                chdir(workDir.c_str()) != 0)
                _exit(127);
            if (limits.fileSizeBytes > 0) {
                signal(SIGXFSZ, limits.fileSizeSignal ? SIG_DFL : SIG_IGN);
                struct rlimit r = {static_cast<rlim_t>(limits.fileSizeBytes), static_cast<rlim_t>(limits.fileSizeBytes)};
                setrlimit(RLIMIT_FSIZE, &r);
            }
            if (limits.addressSpaceBytes > 0) {
                struct rlimit r = {static_cast<rlim_t>(limits.addressSpaceBytes),
                                   static_cast<rlim_t>(limits.addressSpaceBytes)};
                setrlimit(RLIMIT_AS, &r);
            }
            execve(program, argv.data(), envp.data());
            _exit(127);
        }
        int wstatus = 0;
        waitpid(child, &wstatus, 0);
        Outcome o;
        o.out = limits.standardOutput.empty() ? readFile(outPath) : "";
        o.err = readFile(errPath);
        o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        return o;
    }

    // Runs "tesk args..." once per entry of runs, all started at one moment
    // (each child waits at a closed pipe before it execs), and waits for all.
    std::vector<Outcome> runTogether(const std::vector<std::vector<std::string>>& runs) const {
        int gate[2];
        if (pipe(gate) != 0) throw std::runtime_error("pipe failed");
        std::vector<pid_t> children;
        for (size_t k = 0; k < runs.size(); ++k) {
            std::vector<std::string> words{"tesk"};
            words.insert(words.end(), runs[k].begin(), runs[k].end());
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            const std::string outPath = (root_ / ("stdout-" + std::to_string(k))).string();
            const std::string errPath = (root_ / ("stderr-" + std::to_string(k))).string();
            const std::string workDir = (root_ / "work").string();
            pid_t child = fork();
            if (child == 0) {
                close(gate[1]);
                int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                int in = open("/dev/null", O_RDONLY);
                if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0 ||
                    chdir(workDir.c_str()) != 0)
                    _exit(127);
                char byte;
                while (::read(gate[0], &byte, 1) > 0) {
                }
                execv(TESK_BINARY, argv.data());
                _exit(127);
            }
            children.push_back(child);
        }
        close(gate[0]);
        close(gate[1]);
        std::vector<Outcome> outcomes;
        for (size_t k = 0; k < children.size(); ++k) {
            int wstatus = 0;
            waitpid(children[k], &wstatus, 0);
            Outcome o;
            o.out = readFile((root_ / ("stdout-" + std::to_string(k))).string());
            o.err = readFile((root_ / ("stderr-" + std::to_string(k))).string());
            o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            outcomes.push_back(o);
        }
        return outcomes;
    }

private:
    std::filesystem::path root_;
};

// Standard error without the progress bars, which the engine draws in place.
inline std::string withoutProgressBars(const std::string& err) {
    static const std::regex bar("\r[A-Za-z ]+ \\|[*.]{30}\\| {1,3}[0-9]{1,3}% ");
    return std::regex_replace(err, bar, "");
}

// Standard output with the computation time set to zero: a run may cross the
// turn of a second.
inline std::string withoutElapsedTime(const std::string& out) {
    static const std::regex time("Computation time: 0 min 1 sec");
    return std::regex_replace(out, time, "Computation time: 0 min 0 sec");
}

const char* const bold = "\x1b[1m";
const char* const normal = "\x1b[0m";

}  // namespace frontend_test

#endif

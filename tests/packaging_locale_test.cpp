// A program that links the library may have set a numeric locale of its own (a
// German one writes 0,731 and groups digits as 1.000). Nothing the library
// prints or writes may change with it, nor anything the program writes when its
// environment names such a locale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"
#include "tesk.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// glibc's setlocale keeps the search path it builds from LOCPATH (35 bytes),
// which the leak checker would report at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
#endif

namespace {

const char* const kGerman = "de_DE.UTF-8";

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the German locale available to this process: the system's when it is
// installed, else one compiled with localedef into a directory named by LOCPATH
// (kept under the temporary directory for later runs). Returns that directory,
// "" for the system's locale, nothing when neither works.
std::optional<std::string> germanLocalePath() {
    if (std::setlocale(LC_ALL, kGerman)) {
        std::setlocale(LC_ALL, "C");
        return "";
    }
    const fs::path cache = fs::temp_directory_path() / ("tesk-locale-" + std::to_string(getuid()));
    if (!fs::exists(cache / kGerman / "LC_NUMERIC")) {
        std::string staging = (fs::temp_directory_path() / "tesk-locale-XXXXXX").string();
        if (!mkdtemp(staging.data())) return std::nullopt;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + staging + "/" + kGerman + "' >/dev/null 2>&1";
        // localedef may warn (status 1) about harmless details of a locale
        // source; whether the result works is tested below.
        (void)std::system(command.c_str());
        std::error_code ignored;
        fs::rename(staging, cache, ignored);  // another test process may have won the race
        fs::remove_all(staging, ignored);
    }
    setenv("LOCPATH", cache.c_str(), 1);
    const bool found = std::setlocale(LC_ALL, kGerman) != nullptr;
    std::setlocale(LC_ALL, "C");
    if (!found) return std::nullopt;
    return cache.string();
}

const char* const kNoGermanLocale =
    "no de_DE.UTF-8 locale, and none could be made with localedef (Debian package locales)";

// The host program's locale for as long as the object lives: the C locale, the
// global C++ locale and the locale of the standard streams.
class HostLocale {
public:
    explicit HostLocale(const char* name) {
        std::locale host(name);
        std::locale::global(host);
        std::setlocale(LC_ALL, name);
        oldCout_ = std::cout.imbue(host);
        oldCerr_ = std::cerr.imbue(host);
    }
    ~HostLocale() {
        std::cout.imbue(oldCout_);
        std::cerr.imbue(oldCerr_);
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }

private:
    std::locale oldCout_, oldCerr_;
};

// A TIFF image ends with its 20 bytes of date and time, which differ between runs.
std::string withoutDateTime(std::string image) {
    image.resize(image.size() >= 20 ? image.size() - 20 : 0);
    return image;
}

// Every text the library produces for a few objects, by name: standard output,
// standard error, each file written, and the problem texts of embeddingProblem.
std::map<std::string, std::string> libraryOutputs(const fs::path& dir) {
    std::vector<float> wave, logistic;
    for (int k = 0; k < 1200; ++k) wave.push_back(0.5f * std::sin(0.07f * k) + 0.25f * std::sin(0.31f * k));
    float x = 0.4f;
    for (int k = 0; k < 400; ++k) logistic.push_back(x = 3.9f * x * (1 - x));
    const std::vector<float> shortWave(wave.begin(), wave.begin() + 40);

    std::map<std::string, std::string> out;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        // Distances are fractions; the meter is drawn on standard error.
        tesk plot(shortWave, shortWave, 1, 2, 1, -1.0f, 1, tesk::RP, tesk::EUCLIDEAN, 0, 1);
        plot.showParm();
        plot.showData();
        plot.showRP();
        plot.showRP((dir / "distances.txt").string());
        plot.showRP((dir / "distances.tif").string(), "tif");
    }
    {
        // Indices and counts above 1000, where a grouping locale would insert separators.
        tesk plot(wave, wave, 1, 2, 3, 0.15f, 0, tesk::RP, tesk::EUCLIDEAN, 1, 1);
        plot.showParm();
        plot.showHistL();
        plot.showCumhistL();
        plot.showHistV();
        plot.showHistT1();
        plot.showHistT2();
        plot.showRP((dir / "points.txt").string());
        plot.showRP((dir / "points.tif").string(), "tif");
        plot.showHistL((dir / "histL.txt").string());
        plot.showCumhistL((dir / "cumhistL.txt").string());
        plot.showHistV((dir / "histV.txt").string());
        plot.showHistT1((dir / "histT1.txt").string());
        plot.showHistT2((dir / "histT2.txt").string());
    }
    {
        tesk plot(logistic, 1, 2, 1, 0.1f, 1, 1, 0);
        plot.slopes_l();
        plot.show_slopesL();
        plot.k2();
        plot.d2();
    }
    {
        // The command line run in-process reads its threshold as the C locale does.
        std::vector<std::string> words = {"tesk", "-i", TESK_TEST_DATA "/packaging/wave.txt", "-m", "2",
                                          "-e", "0.15", "-s", "-o", (dir / "results.txt").string()};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        runTesk(static_cast<int>(argv.size()), argv.data());
    }
    std::cout.flush();
    std::fflush(stdout);
    out["standard output"] = testing::internal::GetCapturedStdout();
    out["standard error"] = testing::internal::GetCapturedStderr();
    out["embeddingProblem"] = tesk::embeddingProblem(5000, 1, 6000, 1, tesk::EUCLIDEAN) + "\n" +
                              tesk::embeddingProblem(12000, 3, 4, 1, tesk::OP);
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        std::string content = slurp(entry.path());
        out[name] = entry.path().extension() == ".tif" ? withoutDateTime(content) : content;
        fs::remove(entry.path());
    }
    return out;
}

std::string outputNamed(const std::map<std::string, std::string>& outputs, const std::string& name) {
    auto found = outputs.find(name);
    return found == outputs.end() ? "" : found->second;
}

// An empty directory of its own for the files of one test, removed afterwards.
struct ScratchDirectory {
    explicit ScratchDirectory(const std::string& name)
        : path(fs::temp_directory_path() / ("tesk-" + name + "-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    const fs::path path;
};

// The line around the first place where two texts differ.
std::string lineAt(const std::string& text, size_t pos) {
    size_t begin = text.rfind('\n', pos == 0 ? 0 : pos - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(begin, text.find('\n', pos) - begin);
}

void expectSameOutputs(const std::map<std::string, std::string>& classic,
                       const std::map<std::string, std::string>& german) {
    ASSERT_EQ(classic.size(), german.size());
    for (const auto& [name, text] : classic) {
        const std::string other = outputNamed(german, name);
        if (text == other) continue;
        size_t pos = 0;
        while (pos < text.size() && pos < other.size() && text[pos] == other[pos]) ++pos;
        ADD_FAILURE() << name << " differs under " << kGerman << " at byte " << pos
                      << ":\n  classic: " << lineAt(text, pos) << "\n  " << kGerman << ": " << lineAt(other, pos);
    }
}

}  // namespace

TEST(Locale, LibraryOutputsIgnoreTheHostProgramsLocale) {
    if (!germanLocalePath()) GTEST_SKIP() << kNoGermanLocale;
    const ScratchDirectory scratch("locale-library");
    const fs::path& dir = scratch.path;

    const auto classic = libraryOutputs(dir);
    // The outputs hold the numbers a German locale would spell differently.
    EXPECT_NE(outputNamed(classic, "standard output").find("e: 0.15"), std::string::npos);
    EXPECT_NE(outputNamed(classic, "points.txt").find("1000 "), std::string::npos);
    EXPECT_NE(outputNamed(classic, "distances.txt").find('.'), std::string::npos);

    std::map<std::string, std::string> german;
    {
        HostLocale host(kGerman);
        // The test is only worth something if the locale really changes C and C++ output.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", 0.731);
        ASSERT_STREQ(buf, "0,731");
        std::ostringstream grouped;
        grouped << 1000;
        ASSERT_EQ(grouped.str(), "1.000");
        german = libraryOutputs(dir);
    }
    expectSameOutputs(classic, german);
}

TEST(Locale, ProgramOutputsIgnoreTheLocaleOfItsEnvironment) {
    const auto locpath = germanLocalePath();
    if (!locpath) GTEST_SKIP() << kNoGermanLocale;
    const ScratchDirectory scratch("locale-program");
    const fs::path& dir = scratch.path;
    const std::string data = TESK_TEST_DATA "/packaging/wave.txt";
    const std::vector<std::string> runs = {
        "-i " + data + " -m 2 -t 3 -e 0.2 -r points.txt -p hist.txt",
        "-i " + data + " -m 2 -e -1 -r distances.txt",
        "-i " + data + " -m 3 -t 2 -e 0.25 -r image.tif -f TIF -p cumhist.txt -c",
        "-s -i " + data + " -m 2 -e 0.3 -o results.txt",
        "-i " + data + " -m 2 -e 0.3 -o results.txt -d ,",
    };

    auto programOutputs = [&](const std::string& environment) {
        std::map<std::string, std::string> out;
        for (size_t k = 0; k < runs.size(); ++k) {
            const std::string command = "cd '" + dir.string() + "' && env " + environment + " '" TESK_BINARY "' " +
                                        runs[k] + " >stdout.txt 2>stderr.txt; echo $? >status.txt";
            if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not run " << command;
            for (const auto& entry : fs::directory_iterator(dir)) {
                const std::string name = entry.path().filename().string();
                if (name == "results.txt") continue;  // gathers all runs, read at the end
                std::string content = slurp(entry.path());
                if (entry.path().extension() == ".tif") content = withoutDateTime(content);
                // Whole seconds of wall time: a run may straddle a second.
                if (name == "stdout.txt")
                    content = std::regex_replace(content, std::regex("Computation time: [^\n]*"), "Computation time");
                out[std::to_string(k) + " " + name] = content;
                fs::remove(entry.path());
            }
        }
        out["results.txt"] = slurp(dir / "results.txt");
        fs::remove(dir / "results.txt");
        return out;
    };

    const std::string locpathSetting = locpath->empty() ? "" : " LOCPATH='" + *locpath + "'";
    const auto classic = programOutputs("LC_ALL=C LANG=C");
    EXPECT_NE(outputNamed(classic, "1 distances.txt").find('.'), std::string::npos);
    const auto german =
        programOutputs(std::string("LC_ALL=") + kGerman + " LANG=" + kGerman + locpathSetting);
    expectSameOutputs(classic, german);
}

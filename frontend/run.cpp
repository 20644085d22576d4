// The run flow of the command line: settings, data, one recurrence
// computation, then the report and the output files.
#include "run.h"

#include <unistd.h>

#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "options.h"
#include "output_files.h"
#include "reader.h"
#include "report.h"
#include "texts.h"
#include "textformat.h"

namespace {

void error(const std::string& message) { std::cerr << "ERROR: " << message << std::endl; }

// An embedding the object could not take, as a sentence; "" when it can.
std::string inputProblem(const Settings& s, const DataSeries& series) {
    // This check comes first because a column count of zero must not get further: outOfMemory
    // divides by it.
    if (series.ncols == 0)
        return "The first line of " + s.dataFile +
               " holds no value (0 columns); it must hold the first data point, its values separated by the"
               " delimiter of -D.";
    // An empty string from here means that the embedding is accepted. The count passed is that of
    // single values, not of data points.
    return tesk::embeddingProblem(series.count, series.ncols, s.m, s.t, s.normType);
}

// Uses decimal units, and anything below 1e9 bytes is given in MB, so 5e5 bytes count as 0.5 MB.
std::string byteSize(double bytes) {
    return bytes >= 1e9 ? textformat::general(bytes / 1e9, 3) + " GB" : textformat::general(bytes / 1e6, 3) + " MB";
}

// The message for a computation that ran out of memory: what ran out, and
// what would need less.
std::string outOfMemory(const Settings& s, const DataSeries& series) {
    // Data points less the span of the embedding: 1000 values in 2 columns with m = 3 and t = 5
    // give 500 - 10 = 490 vectors. The cast keeps the product from overflowing int. Only count and
    // ncols are read, as the value vectors may already have been moved away.
    long long vectors = series.count / series.ncols - (static_cast<long long>(s.m) - 1) * s.t;
    std::string size = textformat::integer(vectors);
    // The bound grows with the square of the length: 10000 vectors give 12 * 10000 * 10001 bytes,
    // about 1.2 GB. Starting with 12.0 makes the whole product floating point, so it cannot
    // overflow an integer.
    if (s.keepPoints)
        return "out of memory for the recurrence point list of " + size + " vectors (up to " +
               byteSize(12.0 * vectors * (vectors + 1.0)) + "); omit -r, or use a shorter series";
    return "out of memory for the recurrence computation of " + size + " vectors; use a shorter series";
}

void ranOutOfMemory(const Settings& s, const DataSeries& series) {
    if (!s.silent) std::cout << std::endl;  // ends the progress bar's line
    error(outOfMemory(s, series));
}

// Turns each expected failure of the constructor into a message and a null pointer, so the caller
// only has to test the pointer. Other exceptions pass through.
std::unique_ptr<tesk> computeRecurrencePlot(const Settings& s, DataSeries& series) {
    try {
        // The two value vectors are moved to spare a second copy of a long series. After this call
        // the caller must not rely on series.x or series.y, while ncols and count stay valid.
        return std::make_unique<tesk>(std::move(series.x), std::move(series.y), series.ncols, s.m, s.t, s.e, s.w,
                                      s.type, s.normType, s.silent ? 1 : 0, s.keepPoints ? 1 : 0);
    } catch (const std::bad_alloc&) {
        ranOutOfMemory(s, series);
    } catch (const std::length_error&) {  // a size beyond what a vector can hold at all
        ranOutOfMemory(s, series);
    } catch (const std::invalid_argument& refused) {
        error(refused.what());
    } catch (const std::system_error& failed) {  // a worker thread that could not be started
        if (!s.silent) std::cout << std::endl;
        error(std::string("could not start the worker threads of the computation (") + failed.what() +
              "); set TESK_THREADS=1 to compute without them");
    }
    return nullptr;
}

bool writePointFile(tesk& rp, const Settings& s) {
    // Flushed before the writing starts, so the message is visible while a large file is being
    // written.
    if (!s.silent) std::cout << pointFileMessage(s.pointFile, s.tifFormat) << std::flush;
    try {
        return s.tifFormat ? rp.showRP(s.pointFile, "tif") : rp.showRP(s.pointFile);
    } catch (const std::bad_alloc&) {
        error("out of memory while writing " + s.pointFile +
              (s.tifFormat ? "; write text instead (omit -f TIF), or use a shorter series" : "; use a shorter series"));
    }
    return false;
}

bool writeHistogramFile(tesk& rp, const Settings& s) {
    // The file is opened here first so that a failure can be reported by name. The descriptor is
    // not passed on: the writers below get the file name, and it is closed once they return.
    int fd = openForAppending(s.histogramFile);
    if (fd < 0) {
        error("could not open " + s.histogramFile);
        return false;
    }
    bool written = s.cumulative ? rp.showCumhistL(s.histogramFile) : rp.showHistL(s.histogramFile);
    ::close(fd);
    return written;
}

bool appendResultsLine(const tesk& rp, const Settings& s, TableAtStart atStart) {
    // Collects the other output files this run was asked for, leaving out those not named, and
    // hands them to appendToTable.
    std::vector<std::string> ownFiles;
    for (const std::string& file : {s.pointFile, s.histogramFile})
        if (file != noFile) ownFiles.push_back(file);
    // The measures and both lines of text are arguments, so they are complete before appendToTable
    // begins. Only NotOpened gets a message here; any outcome but Written makes the result false.
    const TableAppend done =
        appendToTable(s.resultsFile, atStart, ownFiles, resultsHeader(s.resultsDelimiter),
                      resultsLine(recurrence::measures(rp, s.l_min, s.v_min), s.resultsDelimiter), [&] {
                          if (!s.silent) std::cout << resultsFileMessage(s.resultsFile) << std::flush;
                      });
    if (done == TableAppend::NotOpened) error("could not open " + s.resultsFile);
    return done == TableAppend::Written;
}

}  // namespace

// Returns 0 for a finished run, a help or version request or an empty command line, 1 when data,
// computation or output fails, and 2 when the command line is rejected.
int runTesk(int argc, char** argv) {
    // Taken before anything else, so the reported time includes reading the data.
    const std::time_t start = std::time(nullptr);
    // Under a file size limit (ulimit -f) a write past it then fails with
    // EFBIG, which the writers report and undo, instead of killing the run
    // with half a line written.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        usage();
        return 0;
    }
    Scan scan = scanOptions(argc, argv);
    switch (scan.end) {
        case ScanEnd::Run: break;
        case ScanEnd::Version: printVersion(); return 0;
        case ScanEnd::Help: usage(); return 0;
        case ScanEnd::RejectedOption: usage(); return 2;
        case ScanEnd::UnexpectedArgument:
            error("unexpected argument " + scan.unexpectedArgument);
            usage();
            return 2;
    }
    // A copy, because the plot type may be changed below.
    Settings s = scan.settings;
    if (s.dataFile == noFile) {
        error("no input file given");
        return 1;
    }
    // A joint plot needs a second series. Falling back to RP here, before the settings are used,
    // keeps the printed parameters and the computation in agreement.
    if (s.secondDataFile == noFile && s.type == tesk::JRP) {
        std::cerr << "WARNING: ignore -J option (2nd data missed)" << std::endl;
        s.type = tesk::RP;
    }

    DataSeries series;
    try {
        // Only the first character counts, so ";," separates at ";". An empty option gives the
        // zero character.
        char delimiter = s.dataDelimiter.empty() ? '\0' : s.dataDelimiter[0];
        if (!readDataSeries(s.dataFile, s.secondDataFile, delimiter, series)) return 1;
    } catch (const std::bad_alloc&) {
        error("out of memory while reading the data series; use a shorter series");
        return 1;
    }
    // Must come before computeRecurrencePlot, whose out-of-memory message relies on a column count
    // that is not zero.
    std::string problem = inputProblem(s, series);
    if (!problem.empty()) {
        error(problem);
        return 1;
    }
    if (!s.silent)
        std::cout << usedFilesLine(s.dataFile, s.secondDataFile, s.type != tesk::RP, series) << parameterBlock(s)
                  << std::flush;

    std::unique_ptr<tesk> rp = computeRecurrencePlot(s, series);
    if (!rp) return 1;

    if (!s.silent) {
        std::cout << computationTime(static_cast<long long>(std::time(nullptr) - start));
        // The measures go to the console only when no results file was named; otherwise they are
        // written to that file alone.
        if (s.resultsFile == noFile) std::cout << rqaBlock(*rp, s);
        std::cout << std::flush;
    }
    // Whether the results table gets a header is decided before any file of
    // this run is written.
    const TableAtStart resultsAtStart = s.resultsFile != noFile ? tableAtStart(s.resultsFile) : TableAtStart::Missing;

    // A failed file does not stop the later ones: each requested output is tried, and one failure
    // is enough for status 1.
    int status = 0;
    if (s.pointFile != noFile && !writePointFile(*rp, s)) status = 1;
    if (s.histogramFile != noFile && !writeHistogramFile(*rp, s)) status = 1;
    if (s.resultsFile != noFile && !appendResultsLine(*rp, s, resultsAtStart)) status = 1;
    return status;
}

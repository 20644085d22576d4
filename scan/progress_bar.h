// tesk-scan's progress bar on standard error: plain text only (a carriage
// return redraws it), never an escape sequence.
#ifndef TESK_SCAN_PROGRESS_BAR_H
#define TESK_SCAN_PROGRESS_BAR_H

#include <chrono>
#include <cstdint>
#include <string>

namespace scan {

class ProgressBar {
public:
    // total: the analyses to run; shown says whether anything is drawn at all.
    ProgressBar(int64_t total, bool shown);
    // A bar that a refusal interrupted still ends its line, so that the
    // ERROR line starts on its own.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    // Analysis number `done` (from 0) is the fraction part of its way through.
    void at(int64_t done, double part);
    // Ends the bar's line.
    void finish();

    // The bar's text at a fraction of the whole, for the tests.
    static std::string text(double fraction, double elapsedSeconds);

private:
    int64_t total_;
    bool shown_, drawn_ = false, finished_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace scan

#endif

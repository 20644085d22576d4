// tesk-scan's progress bar (see progress_bar.h).
#include "progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scan {

namespace {

std::string clock(double seconds) {
    // Fractions of a second are cut off and hours are not wrapped into days: 3725.9 becomes
    // 1:02:05.
    const long long s = static_cast<long long>(seconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

}  // namespace

ProgressBar::ProgressBar(int64_t total, bool shown)
    : total_(std::max<int64_t>(total, 1)), shown_(shown), start_(std::chrono::steady_clock::now()), last_(start_) {}

std::string ProgressBar::text(double fraction, double elapsedSeconds) {
    fraction = std::min(1.0, std::max(0.0, fraction));
    const int width = 30, filled = static_cast<int>(fraction * width);
    std::string bar = "\r[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') + "] ";
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
    bar += percent;
    bar += "  elapsed " + clock(elapsedSeconds);
    // The time left assumes the pace so far: 60 s at a fraction of 0.25 leave 60 * 0.75 / 0.25 =
    // 180 s, shown as 0:03:00. At fraction 0 there is no pace yet, and the test avoids the
    // division.
    bar += "  left " + (fraction > 0 ? clock(elapsedSeconds * (1 - fraction) / fraction) : std::string("-:--:--"));
    return bar;
}

void ProgressBar::at(int64_t done, double part) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws closer than 100 ms to the last one are dropped, so at may be called often; drawn_
    // lets the first call through, since last_ starts out equal to start_.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::fputs(text((static_cast<double>(done) + part) / static_cast<double>(total_), elapsed).c_str(), stderr);
    std::fflush(stderr);
}

ProgressBar::~ProgressBar() {
    if (drawn_ && !finished_) std::fputs("\n", stderr);
}

void ProgressBar::finish() {
    // The full bar is drawn here whatever at last showed, as the throttle may have swallowed the
    // final step; a second call does nothing.
    if (!shown_ || finished_) return;
    finished_ = true;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fputs((text(1.0, elapsed) + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace scan

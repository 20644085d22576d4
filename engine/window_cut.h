// Windows along the main diagonal as every windowed analysis cuts them: the
// checks made before any window runs, and one window's series and threshold.
#ifndef TESK_WINDOW_CUT_H
#define TESK_WINDOW_CUT_H

#include <cstdint>

#include "tesk.h"

namespace recurrence {

// Throws std::invalid_argument for what windows() refuses.
void checkWindows(const Parameters& p, const WindowSettings& windowing);

// Window k: its place, the data points it covers cut from both series (with
// threads worker threads), and its threshold (windowing.e, or the cut series'
// thresholdForRate, whose refusal names the window).
struct WindowCut {
    int64_t first_vector = 0, last_vector = 0, first_point = 0, last_point = 0;
    Parameters cut;
    float e = 0;
};
WindowCut cutWindow(const Parameters& p, const WindowSettings& windowing, int64_t k, int threads);

}  // namespace recurrence

#endif

#ifndef TESK_SWEEP_MEASURES_H
#define TESK_SWEEP_MEASURES_H

#include <cstdint>

#include "tesk.h"

// Writes the end markers and derives RR, L_max, V_max, cumhistL, DIV, T1 and
// T2 from the filled histograms and nPoints of a plot of Nemb (>= 0) vectors.
void finishSweepMeasures(tesk& rp, int64_t Nemb);

#endif

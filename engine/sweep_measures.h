// The steps every sweep shares before and after its pass over the pairs.
#ifndef TESK_SWEEP_MEASURES_H
#define TESK_SWEEP_MEASURES_H

#include <cstdint>

#include "sweep_ranges.h"
#include "tesk.h"

// The label of the sweep's progress meter.
inline const char* const sweepProgressLabel = "Calculate recurrence points";

// Empties the point list and zeroes the five histograms (Nemb + 2 cells) and
// nPoints of a plot of Nemb (>= 0) vectors.
void startSweep(tesk& rp, int64_t Nemb);

// After the pass: completes the progress meter, closes the point list with its
// end triple, writes the end markers and derives RR, L_max, V_max, cumhistL,
// DIV, T1 and T2 from the filled histograms and nPoints. Returns what
// rpvector returns: the point list, or nullptr when it is not kept.
float* finishSweep(tesk& rp, int64_t Nemb);

// The same derivation for a result without an object (never a distance plot):
// from histL, histV, histT1, histT2 (Nemb + 2 cells each, counts filled) and
// nPoints, writes the end markers, RR, L_max, V_max, cumhistL, DIV, T1 and T2.
void finishResult(recurrence::Result& r, int64_t Nemb);
// The same from the counts of a sweep over all columns, moved out of whole.
void finishResult(recurrence::Result& r, sweepranges::SweptColumns& whole, int64_t Nemb);

#endif

// The plain form of the sweep over all pairs of embedded vectors: an outer loop
// over i with a diagonal pass over diagonal i and a column pass over column i,
// one distance per pair visit. It fills the object's point list, histograms and
// scalar measures exactly as rpvector must, and is kept as the yardstick that a
// faster sweep is checked and timed against.
#ifndef TESK_REFERENCE_SWEEP_H
#define TESK_REFERENCE_SWEEP_H

#include "tesk.h"

// Returns rp.points.data(), or nullptr when rp.keepPoints is zero.
float* referenceSweep(tesk& rp);

#endif

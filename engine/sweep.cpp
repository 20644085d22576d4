// The sweep over all pairs of embedded vectors.
#include "reference_sweep.h"
#include "tesk.h"

float* tesk::rpvector() { return referenceSweep(*this); }

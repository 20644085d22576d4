// The sweep over all pairs of embedded vectors. (placeholder)
#include "tesk.h"

float* tesk::rpvector() { return nullptr; }

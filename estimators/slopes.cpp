// Slopes of the cumulative line distribution. (placeholder)
#include "tesk.h"

float* tesk::slopes_l() { return nullptr; }
void tesk::show_slopesL() {}

// K2 and D2 estimates. (placeholder)
#include "tesk.h"

float tesk::k2() { return 0; }
float tesk::d2() { return 0; }

// The command line's run flow. (placeholder)
#include "run.h"

int runTesk(int, char**) { return 0; }

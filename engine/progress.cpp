// Progress meter. (placeholder)
#include "tesk.h"

int tesk::progressmeter(long, long, std::string) const { return 0; }

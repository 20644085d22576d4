// Recurrence point text file and console dumps. (placeholder)
#include "tesk.h"

void tesk::showData() {}
void tesk::showRP() {}
bool tesk::showRP(std::string) { return true; }

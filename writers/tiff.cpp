// TIFF recurrence image. (placeholder)
#include "tesk.h"

bool tesk::showRP(std::string, std::string) { return true; }
int tesk::tiffField(std::ofstream&, int, fieldtype, int, int, int) { return 0; }
int tesk::put2bytes(std::ofstream&, short) { return 0; }
int tesk::put4bytes(std::ofstream&, int) { return 0; }

// Histogram listings. (placeholder)
#include "tesk.h"

void tesk::showHistL() {}
void tesk::showCumhistL() {}
void tesk::showHistV() {}
void tesk::showHistT1() {}
void tesk::showHistT2() {}
bool tesk::showHistL(std::string) { return true; }
bool tesk::showCumhistL(std::string) { return true; }
bool tesk::showHistV(std::string) { return true; }
bool tesk::showHistT1(std::string) { return true; }
bool tesk::showHistT2(std::string) { return true; }

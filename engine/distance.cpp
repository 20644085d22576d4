// Distance norms and the order-pattern transform. (placeholder)
#include "tesk.h"

float tesk::distance(const float*, const float*) const { return 0; }
std::vector<float> tesk::makeOP(std::vector<float> s) { return s; }
int tesk::permute(int, float*, int&) { return 0; }
int tesk::swap(float& a, float& b) { float c = a; a = b; b = c; return 0; }

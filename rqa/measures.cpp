// Recurrence quantification measures. (placeholder)
#include "tesk.h"

float tesk::det(const long) const { return 0; }
float tesk::l_mean(const long) const { return 0; }
float tesk::l_entr(const long) const { return 0; }
float tesk::lam(const long) const { return 0; }
float tesk::tt(const long) const { return 0; }
float tesk::v_entr(const long) const { return 0; }

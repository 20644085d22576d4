// The order-pattern transform without an object, shared by the object's makeOP
// and the analyses that sweep a series under order patterns.
#ifndef TESK_ORDER_PATTERNS_H
#define TESK_ORDER_PATTERNS_H

#include <cstdint>
#include <vector>

namespace orderpatterns {

// Threshold that makes two order-pattern codes recur exactly when they are equal.
constexpr float threshold = 0.001f;

// Writes the code of embedded vector p (m*ncols values, m*ncols >= 2) into the
// first value of data point p, for p = 0 .. vectors-1, never past the end of s.
// window ends holding the values of the last vector coded (m*ncols of them).
std::vector<float> codes(std::vector<float> s, int ncols, int m, int t, int64_t vectors, std::vector<float>& window);

}  // namespace orderpatterns

#endif

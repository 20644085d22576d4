// Construction, setters and parameter display of the recurrence plot object.
// (placeholder: the engine fills this in)
#include "tesk.h"

tesk::tesk(std::vector<float> x_, std::vector<float> y_, int ncols_, int m_, int t_, float e_, int w_,
           rptype type_, norm normType_, int silent_, int keepPoints_, int threads_)
    : e(e_), m(m_), t(t_), ncols(ncols_), silent(silent_), keepPoints(keepPoints_), type(type_),
      normType(normType_), x(std::move(x_)), y(std::move(y_)), w(w_) {
    construct(threads_);
}

tesk::tesk(std::vector<float> x_, int ncols_, int m_, int t_, float e_, int w_, int silent_, int keepPoints_)
    : e(e_), m(m_), t(t_), ncols(ncols_), silent(silent_), keepPoints(keepPoints_), x(std::move(x_)), w(w_) {
    construct(0);
}

tesk::~tesk() = default;

void tesk::construct(int) {}
void tesk::setTheiler(long) {}
void tesk::set(int, int, float) {}
void tesk::set(int, int) {}
void tesk::set(float) {}
void tesk::showParm() {}
void tesk::showParm(int, int, float) {}
void tesk::showParm(int, int) {}
void tesk::showParm(float) {}
std::string tesk::embeddingProblem(long long, int, int, int, norm) { return ""; }

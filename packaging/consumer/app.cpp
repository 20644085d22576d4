// Builds the recurrence plot of the series 0 1 0 1 0 (threshold 0.5, Theiler
// window 1) and prints what it found: 8 points, RR 0.32, longest line 3.
#include <cstdio>
#include <vector>

#include <tesk.h>

int main() {
    std::vector<float> series{0, 1, 0, 1, 0};
    tesk rp(series, series, 1, 1, 1, 0.5f, 1, tesk::RP, tesk::EUCLIDEAN, 1, 0);
    std::printf("nPoints %lld RR %g L_max %lld DET %g\n", static_cast<long long>(rp.nPoints),
                rp.RR, static_cast<long long>(rp.L_max), rp.det(2));
    return 0;
}

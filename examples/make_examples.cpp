// Writes the example series of this directory into the directory given as
// the argument:  example_make_examples examples
//
// Everything is deterministic (a fixed seed, no clock): running it again gives
// the same files. Values are written with four decimals.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A small 64-bit linear congruential generator (Knuth's MMIX constants).
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed) {}
    double uniform() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;  // [0, 1)
    }
    // Sum of twelve uniforms: close to a standard normal, without libm.
    double normal() {
        double sum = 0;
        for (int k = 0; k < 12; ++k) sum += uniform();
        return sum - 6.0;
    }

private:
    uint64_t state_;
};

bool writeColumns(const std::string& path, const std::vector<std::vector<double>>& columns) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "ERROR: could not open %s\n", path.c_str());
        return false;
    }
    for (size_t row = 0; row < columns[0].size(); ++row)
        for (size_t col = 0; col < columns.size(); ++col) {
            double v = columns[col][row];
            if (std::fabs(v) < 0.00005) v = 0.0;  // no "-0.0000" from a sine's rounding residue
            std::fprintf(out, "%.4f%c", v, col + 1 < columns.size() ? '\t' : '\n');
        }
    return std::fclose(out) == 0;
}

// Logistic map x -> r x (1 - x) at r = 4, fully chaotic.
std::vector<double> logistic(int n) {
    std::vector<double> x;
    double v = 0.4;
    for (int k = 0; k < 100; ++k) v = 4.0 * v * (1.0 - v);  // leave the start behind
    for (int k = 0; k < n; ++k) {
        v = 4.0 * v * (1.0 - v);
        x.push_back(v);
    }
    return x;
}

// Lorenz system (sigma 10, rho 28, beta 8/3), fourth-order Runge-Kutta with
// step 0.01, sampled every 0.05 time units after a transient of 20 units.
void lorenz(int n, std::vector<double>& xs, std::vector<double>& ys) {
    auto f = [](const double s[3], double d[3]) {
        d[0] = 10.0 * (s[1] - s[0]);
        d[1] = s[0] * (28.0 - s[2]) - s[1];
        d[2] = s[0] * s[1] - 8.0 / 3.0 * s[2];
    };
    double s[3] = {1.0, 1.0, 1.0};
    const double h = 0.01;
    auto step = [&] {
        double k1[3], k2[3], k3[3], k4[3], tmp[3];
        f(s, k1);
        for (int i = 0; i < 3; ++i) tmp[i] = s[i] + 0.5 * h * k1[i];
        f(tmp, k2);
        for (int i = 0; i < 3; ++i) tmp[i] = s[i] + 0.5 * h * k2[i];
        f(tmp, k3);
        for (int i = 0; i < 3; ++i) tmp[i] = s[i] + h * k3[i];
        f(tmp, k4);
        for (int i = 0; i < 3; ++i) s[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
    };
    for (int k = 0; k < 2000; ++k) step();
    for (int k = 0; k < n; ++k) {
        for (int sub = 0; sub < 5; ++sub) step();
        xs.push_back(s[0]);
        ys.push_back(s[1]);
    }
}

// sin(2 pi k / period + phase) plus normal noise of the given spread.
std::vector<double> sine(int n, double period, double phase, double spread, Noise& noise) {
    const double pi = 3.14159265358979323846;
    std::vector<double> x;
    for (int k = 0; k < n; ++k) x.push_back(std::sin(2.0 * pi * k / period + phase) + spread * noise.normal());
    return x;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    Noise noise(20061);
    std::vector<double> lx, ly;
    lorenz(2000, lx, ly);
    std::vector<double> lx1000(lx.begin(), lx.begin() + 1000), ly1000(ly.begin(), ly.begin() + 1000);
    const std::vector<double> noisySine = sine(1000, 50.0, 0.0, 0.1, noise);
    const std::vector<double> sineA = sine(500, 40.0, 0.0, 0.0, noise);
    const std::vector<double> sineB = sine(500, 40.0, 0.7853981633974483, 0.1, noise);  // shifted by pi/4

    bool ok = writeColumns(dir + "logistic.txt", {logistic(1000)}) && writeColumns(dir + "lorenz_x.txt", {lx}) &&
              writeColumns(dir + "lorenz_xy.txt", {lx1000, ly1000}) &&
              writeColumns(dir + "noisy_sine.txt", {noisySine}) && writeColumns(dir + "sine_a.txt", {sineA}) &&
              writeColumns(dir + "sine_b.txt", {sineB});
    return ok ? 0 : 1;
}

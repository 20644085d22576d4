// Small deterministic generator for the randomised tests, the same on every
// platform (the standard distributions are not), so that a failing case is
// found again from its seed.
#ifndef TESK_TEST_RANDOM_H
#define TESK_TEST_RANDOM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testrandom {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // 0 .. n - 1, for n > 0.
    int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
    // [0, 1) in steps of 2^-24.
    float unit() { return static_cast<float>(next() >> 40) / static_cast<float>(1 << 24); }
    template <class T>
    T pick(const std::vector<T>& options) { return options[static_cast<size_t>(below(static_cast<int64_t>(options.size())))]; }

private:
    uint64_t state_;
};

}  // namespace testrandom

#endif

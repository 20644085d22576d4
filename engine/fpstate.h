// The computation's bits must not depend on floating-point control state that
// other code in the process may have changed (flush-to-zero and
// denormals-are-zero, set by some libraries for speed, or a rounding mode).
// This guard restores the default state for its lifetime.
#ifndef TESK_FPSTATE_H
#define TESK_FPSTATE_H

#include <cfenv>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TESK_HAVE_MXCSR 1
#endif

class DefaultFloatingPointState {
public:
    DefaultFloatingPointState() {
#ifdef TESK_HAVE_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(0x1F80);  // all exceptions masked, round to nearest, no FTZ, no DAZ
#endif
        savedRounding_ = std::fegetround();
        if (savedRounding_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    }
    ~DefaultFloatingPointState() {
        if (savedRounding_ != FE_TONEAREST) std::fesetround(savedRounding_);
#ifdef TESK_HAVE_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    DefaultFloatingPointState(const DefaultFloatingPointState&) = delete;
    DefaultFloatingPointState& operator=(const DefaultFloatingPointState&) = delete;

private:
#ifdef TESK_HAVE_MXCSR
    unsigned int saved_ = 0;
#endif
    int savedRounding_ = FE_TONEAREST;
};

#endif

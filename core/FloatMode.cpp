// MXCSR bits 15 (FTZ) and 6 (DAZ) on x86-64; nothing elsewhere.
#include "FloatMode.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace nimbral {

void enableFlushDenormals() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
}

unsigned floatMode() {
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void setFloatMode([[maybe_unused]] unsigned mode) {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(mode);
#endif
}

}  // namespace nimbral

// Hot loops built twice, for any x86-64 and for AVX2, the build picked as the program loads.
// Both do the same floating-point operations in the same order (no reordered sums), so the
// samples do not depend on the processor. AVX2 alone brings no fused multiply-add; targets
// that do (FMA, AVX-512) would let the compiler fuse a * b + c and change the samples.
#pragma once

// Thread-sanitizer builds get one build only: the loader runs the clones' choosers before that
// sanitizer's runtime is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define NIMBRAL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define NIMBRAL_VECTOR_CLONES
#endif

namespace nimbral {

// For loops written with AVX2 intrinsics beside a plain form (no fused multiply-add in
// either): whether this processor runs the AVX2 one. Asked once.
inline bool processorHasAvx2() {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace nimbral

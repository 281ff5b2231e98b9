#pragma once

// Marks a function to be compiled for AVX2 as well as for the baseline, the version picked at
// run time: the same operations on wider registers, so the same bits (contraction is off for
// every target). ThreadSanitizer's runtime is not up yet when the loader runs the choice, which
// then crashes: its builds keep the baseline alone.
#if defined(__SANITIZE_THREAD__)
#define WIREVIEWER_AVX2_CLONE
#else
#define WIREVIEWER_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif

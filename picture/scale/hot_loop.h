#pragma once
// KVL_HOT_LOOP marks a function whose loop most of a large picture's time
// goes through: it is built for AVX2 as well as for the baseline processor,
// and the loader picks the one the processor runs. GCC also vectorises it
// with its full cost model, which -O2 leaves out for loops of byte
// shuffles and widening sums.

#if defined(__clang__)
#define KVL_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define KVL_HOT_LOOP                               \
  __attribute__((target_clones("avx2", "default"), \
                 optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif

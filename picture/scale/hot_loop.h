#pragma once
// KVL_HOT_LOOP marks a function whose loop most of a large picture's time
// goes through: it is built for AVX2 as well as for the baseline processor,
// and the loader picks the one the processor runs. GCC also vectorises it
// with its full cost model, which -O2 leaves out for loops of byte
// shuffles and widening sums.
//
// The sanitizer builds get the plain loop instead. The loader calls the
// chooser (an ifunc resolver) while it relocates the program, before any
// sanitizer's runtime is set up, and the chooser is instrumented like the
// rest of the file: under ThreadSanitizer that is a crash before main. The
// sanitizer builds define KVL_PLAIN_LOOPS; the compilers' own marks catch a
// -fsanitize given some other way (GCC defines __SANITIZE_*__, clang answers
// __has_feature).

#if !defined(KVL_PLAIN_LOOPS) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define KVL_PLAIN_LOOPS
#endif
#if !defined(KVL_PLAIN_LOOPS) && defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KVL_PLAIN_LOOPS
#endif
#endif

#if defined(KVL_PLAIN_LOOPS)
#define KVL_HOT_LOOP
#elif defined(__clang__)
#define KVL_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define KVL_HOT_LOOP                               \
  __attribute__((target_clones("avx2", "default"), \
                 optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif

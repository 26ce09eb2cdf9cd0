#pragma once
// KVL_HOT_LOOP(name, (parameters), (arguments)) { body } defines
// `void name(parameters)`, a function whose loop most of a large picture's
// time goes through. The body is built twice, for AVX2 and for the baseline
// processor, and the first call picks the copy the processor runs; later
// calls go straight to it. GCC also vectorises both copies with its full
// cost model, which -O2 leaves out for loops of byte shuffles and widening
// sums.
//
// The choice is made on first use, not by the loader (an ifunc resolver):
// a resolver runs at every start, `kvl --version` included, and with GCC's
// own cpu checks it brings libgcc's processor detection, a constructor
// whose cpuid instructions cost a start about a tenth of a millisecond
// more. The processor is asked here instead, by the first call.
//
// The sanitizer builds get one plain loop: what they check is the body,
// which both copies share, and one copy keeps their reports to one name.
// The sanitizer builds define KVL_PLAIN_LOOPS; the compilers' own marks
// (base/sanitized.h) catch a -fsanitize given some other way.

#include "base/sanitized.h"

#if !defined(KVL_PLAIN_LOOPS) && defined(KVL_SANITIZED)
#define KVL_PLAIN_LOOPS
#endif
// The copies are for x86-64 only; elsewhere the loop is built once.
#if !defined(KVL_PLAIN_LOOPS) && !defined(__x86_64__)
#define KVL_PLAIN_LOOPS
#endif

#if defined(KVL_PLAIN_LOOPS)

#define KVL_HOT_LOOP(name, parameters, arguments) void name parameters

#else

#include <cpuid.h>

namespace kvl {

// Whether the processor and the system run AVX2 code: the processor has
// it, and the system saves the ymm registers (XCR0's SSE and AVX state).
// Asked once per hot loop, on its first call.
inline bool RunsAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
  if ((ecx & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return false;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6u) != 6u) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  constexpr unsigned kAvx2 = 1u << 5;
  return (ebx & kAvx2) != 0;
}

}  // namespace kvl

#if defined(__clang__)
#define KVL_HOT_VECTORISE
#else
#define KVL_HOT_VECTORISE , gnu::optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

// The body is inlined into both copies, each compiled for its processor.
#define KVL_HOT_LOOP(name, parameters, arguments)                                              \
  [[gnu::always_inline KVL_HOT_VECTORISE]] inline void name##Body parameters;                  \
  [[ gnu::noinline, gnu::target("avx2") KVL_HOT_VECTORISE ]] void name##Avx2 parameters {      \
    name##Body arguments;                                                                      \
  }                                                                                            \
  [[gnu::noinline KVL_HOT_VECTORISE]] void name##Baseline parameters { name##Body arguments; } \
  void name parameters {                                                                       \
    static void(*const chosen) parameters = ::kvl::RunsAvx2() ? name##Avx2 : name##Baseline;   \
    chosen arguments;                                                                          \
  }                                                                                            \
  inline void name##Body parameters

#endif

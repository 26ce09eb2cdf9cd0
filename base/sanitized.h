#pragma once
// Whether this build runs under a sanitizer (AddressSanitizer,
// ThreadSanitizer, MemorySanitizer), told by the compilers' own marks: GCC
// defines __SANITIZE_*__, clang answers __has_feature. Such a build defines
// KVL_SANITIZED and runs everything several times slower, with shadow
// memory beside its own.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KVL_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KVL_SANITIZED
#endif
#endif

namespace kvl {

#ifdef KVL_SANITIZED
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace kvl

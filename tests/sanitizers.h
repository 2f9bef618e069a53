// Which sanitizer the tests were built with, for the few tests that must know: GCC says so with
// __SANITIZE_*__, Clang through __has_feature.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define UNITMENU_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNITMENU_THREAD_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(UNITMENU_THREAD_SANITIZED)
#define UNITMENU_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNITMENU_SANITIZED 1
#endif
#endif

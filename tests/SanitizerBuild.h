// Whether a test program is built with AddressSanitizer or ThreadSanitizer, under GCC and
// clang alike: GCC defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang 14 answers
// only through __has_feature. Tests that measure memory or limit the address space skip
// themselves in such builds.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUILLORA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLORA_TEST_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QUILLORA_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLORA_TEST_TSAN 1
#endif
#endif

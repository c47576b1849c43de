#pragma once

// QUILLABY_SANITIZED_ALLOCATOR is defined in a build whose sanitizer brings an allocator of
// its own, which the code must leave as it is.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLABY_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)                            \
    || __has_feature(memory_sanitizer)
#define QUILLABY_SANITIZED_ALLOCATOR 1
#endif
#endif

#pragma once

// TV_SANITIZED_BUILD is defined in builds with a sanitizer, which run several times slower: long
// tests shorten their runs there.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define TV_SANITIZED_BUILD 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TV_SANITIZED_BUILD 1
#endif

#pragma once

// Whether this test program was built with AddressSanitizer or ThreadSanitizer: their shadow
// memory cannot live under an address-space limit (RLIMIT_AS), so such tests skip there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

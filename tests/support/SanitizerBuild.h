// Whether this test program runs in the sanitizer build (NIMBRAL_SANITIZE: AddressSanitizer and
// UndefinedBehaviorSanitizer, the first finding ending the program). A test case about what those checks
// take over (the allocator that AddressSanitizer replaces) skips there, saying why, and the cases beside it
// still run. A deliberate fault that a check would stop first is instead kept out of that check's reach where
// the test makes it (the crash tests' null store), so the test still runs there.
#pragma once

namespace nimbral::test {

// NIMBRAL_SANITIZE_BUILD comes from the tests' CMake with the option; GCC's __SANITIZE_ADDRESS__ also
// tells of AddressSanitizer added by flags of one's own.
#if defined(NIMBRAL_SANITIZE_BUILD) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace nimbral::test

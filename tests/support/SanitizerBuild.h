// Which of the sanitizer build's checks (NIMBRAL_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer,
// the first finding ending the program) this test program runs under. A few test cases are about what
// those checks take over (a deliberate fault that they stop first, the allocator that AddressSanitizer
// replaces); such a case skips there, saying why, and the cases beside it still run.
#pragma once

namespace nimbral::test {

// NIMBRAL_SANITIZE_BUILD comes from the tests' CMake with the option; GCC's __SANITIZE_ADDRESS__ also
// tells of AddressSanitizer added by flags of one's own, while the undefined-behaviour checks leave no
// such mark.
#if defined(NIMBRAL_SANITIZE_BUILD) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

#if defined(NIMBRAL_SANITIZE_BUILD)
inline constexpr bool kUnderUndefinedBehaviourChecks = true;
#else
inline constexpr bool kUnderUndefinedBehaviourChecks = false;
#endif

}  // namespace nimbral::test

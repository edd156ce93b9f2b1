// Whether the tests run under a sanitizer, for the few whose set-up the
// sanitizer's own workings would break (an address-space limit under
// AddressSanitizer, which reserves terabytes for its shadow memory).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ADC786_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADC786_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef ADC786_ADDRESS_SANITIZER
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// UTF-8 <-> UTF-16 conversion for the places that need UTF-16 text (length limits,
// clipboard-style data). Paths stay UTF-8 throughout; the converters stop at the first
// null character and replace malformed sequences with U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace nimbral {

std::string wideToUtf8(std::u16string_view text);
std::u16string utf8ToWide(std::string_view text);
std::u16string utf8ToWideString(std::string_view text);
std::string wcharToUtf8(const char16_t* text);

}  // namespace nimbral

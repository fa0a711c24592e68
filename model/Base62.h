// Byte strings written as one big base-62 number, leading zero bytes kept as leading "0" digits.
#pragma once

#include <string>

namespace nimbral {

std::string encodeBase62(const std::string& bytes);

// Empty when the text holds any character outside 0-9, A-Z, a-z.
std::string decodeBase62(const std::string& text);

}  // namespace nimbral

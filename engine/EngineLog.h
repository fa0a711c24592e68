// printf-style diagnostic lines of the render engine, written to standard error.
#pragma once

namespace nimbral {

void engineLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace nimbral

// One formatted write per line so the two channel threads do not interleave mid-line.
#include "engine/EngineLog.h"

#include <cstdarg>
#include <cstdio>

namespace nimbral {

void engineLog(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stderr);
}

}  // namespace nimbral

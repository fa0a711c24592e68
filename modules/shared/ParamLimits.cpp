// The log line of a limited parameter value.
#include "modules/shared/ParamLimits.h"

#include <cstdio>

namespace nimbral {

void logLimitedParam(const char* moduleId, const char* key, float value, float limited) {
    // One write per line, so that the two channels' lines do not interleave.
    char line[256];
    std::snprintf(line, sizeof line,
                  "[Nimbral:Chain]   param %s.%s = %g is past what the module takes: limited to %g\n", moduleId, key,
                  static_cast<double>(value), static_cast<double>(limited));
    std::fputs(line, stderr);
}

}  // namespace nimbral

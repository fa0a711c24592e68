// Ranges that strong brightness settings supply where nothing else decided.
#pragma once

#include "engine/ChainRunner.h"

namespace nimbral {

// A new table by band: <= -50, -49..-20, >= 50; empty for -19..49.
ParamRangeTable brightnessRangeDefaults(int brightness);

}  // namespace nimbral

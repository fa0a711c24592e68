// The text a module card shows for a parameter value ("30x", "50%", "0.35 s", "+7 st", "Square").
#pragma once

#include <string>

#include "ModuleCatalog.h"

namespace nimbral {

// Option label for enumerated parameters, "" for switches, else the number on the
// parameter's step grid with its unit.
std::string formatParamValue(float value, const ParamDef& def);

}  // namespace nimbral

// Module ids and the factory that turns an id into a fresh, stateless module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

// The 38 ids in canonical order.
std::vector<std::string> listModuleIds();

// A new module for an exact, case-sensitive id; null for any other text.
std::unique_ptr<ModuleBase> createModule(const std::string& id);

}  // namespace nimbral

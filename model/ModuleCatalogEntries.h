// The fixed catalogue contents, separate from the lookups that read them.
#pragma once

#include <vector>

#include "ModuleCatalog.h"

namespace nimbral {

// The 37 descriptors in catalogue order, without their conflict sets.
std::vector<ModuleDescriptor> catalogEntries();

}  // namespace nimbral

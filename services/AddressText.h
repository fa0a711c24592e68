// Describes a code address as "module+0xoffset  symbol+0xdisplacement" for crash and hang reports.
#pragma once

#include <cstddef>

#include "services/LoadedCode.h"

namespace nimbral {

// Fills out with "<file name of the module>+0x<offset>" (or "?+0x<address>" outside every module)
// followed, when the module's dynamic symbols name it, by "  <symbol>+0x<displacement>". Cut to size;
// nothing happens for a null buffer or a size of 0. Safe inside a signal handler: it takes no lock
// (not the dynamic loader's either) and allocates nothing.
void describeAddress(const void* address, char* out, std::size_t size);

// The same for an address whose location has already been looked up.
void describeLocation(const CodeLocation& location, const void* address, char* out, std::size_t size);

}  // namespace nimbral

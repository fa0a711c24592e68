// Describes a code address as "module+0xoffset  symbol+0xdisplacement" for crash and hang reports.
#pragma once

#include <cstddef>

namespace nimbral {

// Fills out with "<file name of the module>+0x<offset>" (or "?+0x<address>" outside every module)
// followed, when the loader knows the symbol, by "  <symbol>+0x<displacement>". Cut to size;
// nothing happens for a null buffer or a size of 0. Safe to call from a signal handler in practice
// (dladdr, snprintf; no allocation).
void describeAddress(const void* address, char* out, std::size_t size);

}  // namespace nimbral

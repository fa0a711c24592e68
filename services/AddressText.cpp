// Address descriptions from the lock-free code lookup; symbols appear for exported functions.
#include "services/AddressText.h"

#include <cstdint>

#include "services/HandlerText.h"

namespace nimbral {

// Splits lookup from formatting, so the crash handler, which also needs each frame's symbol name,
// can look a frame up once and pass the location on.
void describeAddress(const void* address, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    describeLocation(locateCode(address), address, out, size);
}

void describeLocation(const CodeLocation& location, const void* address, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    HandlerText text(out, size);
    // A nameless module with a known base still gets a relative offset: 0x5010 with base 0x5000
    // prints "?+0x10".
    if (location.fileName != nullptr) text.text(location.fileName).text("+0x").hex(at - location.fileBase);
    else text.text("?+0x").hex(location.fileBase != 0 ? at - location.fileBase : at);
    // Counted from the symbol's start, not the module's base.
    if (location.symbolName != nullptr) text.text("  ").text(location.symbolName).text("+0x").hex(at - location.symbolStart);
}

}  // namespace nimbral

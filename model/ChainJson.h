// Chain JSON: the text form of a Custom chain stored in presets.
#pragma once

#include <string>

#include "ChainEntry.h"

namespace nimbral {

// Compact, members sorted by name; stereo_spread only when above 0.001.
std::string serializeChainJson(const Chain& chain);

// Never throws: unparsable text or a non-array gives an empty chain; unusable elements
// and non-numeric or non-finite parameter values are dropped; instance ids run 0..n-1.
Chain parseChainJson(const std::string& text);

// Number of top-level array elements (usable or not); 0 for anything else.
int countChainJsonModules(const std::string& text);

}  // namespace nimbral

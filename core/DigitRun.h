// Whether part of a name is a run of decimal digits: the counters and process ids in the program's own
// file names are read back only when they are exactly that.
#pragma once

#include <cstddef>
#include <string_view>

namespace nimbral {

// True when text[from, to) holds at least one character and only the digits 0 to 9.
inline bool isDigitRun(std::string_view text, std::size_t from, std::size_t to) {
    if (from >= to || to > text.size()) return false;
    for (std::size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace nimbral

// The outcome of a change to a store file, so a failed save never looks like success.
#pragma once

#include <string>

namespace nimbral {

struct StoreResult {
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

}  // namespace nimbral

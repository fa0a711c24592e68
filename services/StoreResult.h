// The outcome of a change to a store file, so a failed save never looks like success.
#pragma once

#include <filesystem>
#include <string>

namespace nimbral {

struct StoreResult {
    std::string error;  // empty on success
    // The folder a failed write was made in, whose state may say more than the error (a disk gone
    // read-only); empty when the failure was not a write there.
    std::filesystem::path folder;
    bool ok() const { return error.empty(); }
};

}  // namespace nimbral

// mkdtemp-backed scratch folders for tests.
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <system_error>

namespace nimbral::test {

// Makes a uniquely named scratch folder that lives as long as the object; if mkdtemp fails, path_
// stays empty and the destructor removes nothing.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbral-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace nimbral::test

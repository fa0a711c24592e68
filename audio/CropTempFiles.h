// The private temporary folder of source crops, their names, and the removal of crops
// that processes which no longer run left behind.
#pragma once

#include <string>

namespace nimbral {

// A folder only this user can enter (mode 0700): "nimbral_input" under $XDG_RUNTIME_DIR
// when that is set, else "nimbral_input-<uid>" in the system temporary folder. Empty when
// it cannot be had, is not a real folder, or belongs to another user.
std::string cropTempFolder();

// A fresh path "<folder>/nimbral_crop_<pid>_<ms since 1970>_<n>.wav"; empty without a folder.
std::string makeCropTempPath();

// Deletes crop files in the folder except those of other processes that still run.
// Symbolic links are never followed and never counted as crop files.
void removeStaleCropFiles();

// The process id in a crop file name, -1 when it has none.
long pidFromCropName(const std::string& name);

}  // namespace nimbral

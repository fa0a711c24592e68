// The running version: the start banner, the update comparison and the settings page show this one text.
#pragma once

namespace nimbral {

inline constexpr const char* kAppVersion = "1.15.2";

}  // namespace nimbral

// Extension test and choice of the dropped file to import.
#include "app/controller/DropTarget.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace nimbral {

bool hasAudioExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<const char*, 7> accepted = {"wav", "mp3", "flac", "aiff", "aif", "ogg", "m4a"};
  return std::any_of(accepted.begin(), accepted.end(), [&](const char* a) { return ext == a; });
}

std::string firstDroppedAudioFile(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!path.empty() && hasAudioExtension(path)) return path;
  }
  return {};
}

}  // namespace nimbral

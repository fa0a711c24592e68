// Which dropped file the window imports: the first one with an audio extension, in drag order.
#pragma once

#include <string>
#include <vector>

namespace nimbral {

// wav, mp3, flac, aiff, aif, ogg, m4a after the last ".", in any letter case.
bool hasAudioExtension(const std::string& name);
// Empty when no path qualifies.
std::string firstDroppedAudioFile(const std::vector<std::string>& paths);

}  // namespace nimbral

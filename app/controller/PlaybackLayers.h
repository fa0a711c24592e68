// One card that plays: through the controller's output player (the newest render, still in memory) or
// through a player of its own decoded from the result file.
#pragma once

#include <memory>
#include <string>

#include "audio/AudioPlayback.h"

namespace nimbral {

struct PlaybackLayer {
  std::string resultPath;
  bool usesOutputPlayer = false;
  std::shared_ptr<AudioPlayback> player;
  std::string loadedPath;
  bool loading = false;
  int loadSerial = 0;
  float gain = 1.0f;
  float targetGain = 1.0f;
};

// "m:ss" of whole seconds.
std::string transportLabel(float seconds);

}  // namespace nimbral

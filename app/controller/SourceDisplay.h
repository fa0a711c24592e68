// Texts and shapes of the source panel that need no controller state.
#pragma once

#include <string>
#include <vector>

namespace nimbral {

// Whole minutes, ":" and two-digit seconds, the seconds cut (75.9 s gives "1:15").
std::string formatTruncatedMinSec(double seconds);
// The 60 values of the decorative waveform shown before any input exists.
std::vector<float> placeholderWaveformValues();

}  // namespace nimbral

// Placeholder body of the "frequency_shifter" module until its processing is written.
#include "modules/spectral/FrequencyShifterModule.h"

namespace nimbral {

SampleBuffer FrequencyShifterModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral

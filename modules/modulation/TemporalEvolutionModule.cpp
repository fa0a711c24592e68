// Placeholder body of the "temporal_evolution" module until its processing is written.
#include "modules/modulation/TemporalEvolutionModule.h"

namespace nimbral {

SampleBuffer TemporalEvolutionModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral

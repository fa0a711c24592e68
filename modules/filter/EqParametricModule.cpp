// Placeholder body of the "eq_parametric" module until its processing is written.
#include "modules/filter/EqParametricModule.h"

namespace nimbral {

SampleBuffer EqParametricModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral

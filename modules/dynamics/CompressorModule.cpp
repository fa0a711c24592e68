// Placeholder body of the "compressor" module until its processing is written.
#include "modules/dynamics/CompressorModule.h"

namespace nimbral {

SampleBuffer CompressorModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral

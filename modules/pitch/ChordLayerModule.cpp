// Placeholder body of the "chord_layer" module until its processing is written.
#include "modules/pitch/ChordLayerModule.h"

namespace nimbral {

SampleBuffer ChordLayerModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral

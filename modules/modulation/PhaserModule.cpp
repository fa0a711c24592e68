// Placeholder body of the "phaser" module until its processing is written.
#include "modules/modulation/PhaserModule.h"

namespace nimbral {

SampleBuffer PhaserModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral

// Placeholder body of the "stereo_width" module until its processing is written.
#include "modules/space/StereoWidthModule.h"

namespace nimbral {

SampleBuffer StereoWidthModule::process(const float*, int, int sampleRate, ModuleContext&, std::mt19937&, ModuleProgress) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral

// The "reverse" module: reverses the whole channel or one randomly placed run of it.
#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/basic/ReverseModule.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

#include <algorithm>


namespace nimbral {

// Copies the input and flips either the whole copy or one run of it in place, so the input stays
// as it was and the length never changes.
SampleBuffer ReverseModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                    std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;
    const float partial = resolveParam("partial", context, 0.0f, 1.0f, rng);

    SampleBuffer out = makeSampleBuffer(input, n);
    out.sampleRate = sampleRate;
    if (partial >= 0.95f) {
        std::reverse(out.data, out.data + n);
    } else {
        // With 1000 samples and partial at 0.25 the run is 250, and its start is at most 750 so
        // that it ends inside the buffer.
        const int run = partial > 0.0f ? static_cast<int>(static_cast<float>(n) * partial) : 0;
        // A shorter run would reverse to itself, so the copy is returned unchanged and no start is
        // drawn.
        if (run >= 2) {
            const int start = uniformIntDraw(rng, 0, n - run);
            std::reverse(out.data + start, out.data + start + run);
        }
    }
    reportProgress(progress, 1.0f, "Reverse: complete");
    return out;
}

}  // namespace nimbral

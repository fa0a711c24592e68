// The small steps every module repeats around its processing: progress reports, result buffers, the peak guard.
#pragma once

#include "core/BufferOps.h"
#include "core/ModuleBase.h"
#include "core/SampleBuffer.h"

namespace nimbral {

// Calls the progress function when it holds a target.
inline void reportProgress(const ModuleProgress& progress, float value, const char* text) {
    if (progress) progress(value, text);
}

// An empty result that still carries the sample rate, and why there is no output when the input
// had samples (for the chain's log).
inline SampleBuffer emptyResult(int sampleRate, const char* cause = nullptr) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    empty.noOutputCause = cause;
    return empty;
}

// Fresh zeroed storage for count samples at the given rate.
inline SampleBuffer newResult(int count, int sampleRate) {
    SampleBuffer out = makeSampleBuffer(nullptr, count);
    out.sampleRate = sampleRate;
    return out;
}

// A module's result after its peak guard (guardPeak over all its samples): the result itself,
// or, when it holds a NaN or infinite sample, no output: a failed step, after which the chain
// goes on with its previous buffer.
inline SampleBuffer guardedResult(SampleBuffer out, float limit, float target) {
    if (guardPeak(out.data, out.sampleCount, limit, target)) return out;
    const int sampleRate = out.sampleRate;
    freeSampleBuffer(out);
    return emptyResult(sampleRate, "its result held NaN or infinite samples");
}

}  // namespace nimbral

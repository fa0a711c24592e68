// The small steps every module repeats around its processing: progress reports and result buffers.
#pragma once

#include "core/ModuleBase.h"
#include "core/SampleBuffer.h"

namespace nimbral {

// Calls the progress function when it holds a target.
inline void reportProgress(const ModuleProgress& progress, float value, const char* text) {
    if (progress) progress(value, text);
}

// An empty result that still carries the sample rate.
inline SampleBuffer emptyResult(int sampleRate) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

// Fresh zeroed storage for count samples at the given rate.
inline SampleBuffer newResult(int count, int sampleRate) {
    SampleBuffer out = makeSampleBuffer(nullptr, count);
    out.sampleRate = sampleRate;
    return out;
}

}  // namespace nimbral

// Dry signal plus one detuned, pitch-shifted copy per interval of the chosen chord.
#include "modules/pitch/ChordLayerModule.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/BufferOps.h"
#include "core/ModulePresetTables.h"
#include "core/RandomDraws.h"
#include "modules/pitch/PitchFilters.h"
#include "modules/pitch/RateChangeShift.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr const char* kText = "chord_layer";

}  // namespace

void streamChordVoice(const float* input, int count, int sampleRate, float offset, const TargetSink& sink,
                      const CancelCheck& cancel) {
    if (count <= 0 || input == nullptr) return;
    if (!std::isfinite(offset) || std::fabs(offset) < 0.01f) {
        sink(0, count, input);
        return;
    }

    const float ratio = std::exp2(offset * 0.083333336f);
    const float shrunk = static_cast<float>(count) / ratio;
    if (!(shrunk >= 1.0f)) {
        const std::vector<float> silence(static_cast<std::size_t>(count), 0.0f);
        sink(0, count, silence.data());
        return;
    }
    const int rateChangedCount = static_cast<int>(std::min(shrunk, 2.0e9f));

    std::unique_ptr<LowPassPairStream> smoothing;
    if (ratio > 1.0f && sampleRate > 0) {
        // Raising the pitch folds content above the new Nyquist back down: smooth first.
        const float rate = static_cast<float>(sampleRate);
        const float cutoff = std::max(200.0f, std::min(0.45f * rate / ratio, 0.49f * rate));
        smoothing = std::make_unique<LowPassPairStream>(sampleRate, cutoff, kButterworthQ);
    }
    rateChangeShiftStreamed(input, count, ratio, rateChangedCount, sink, smoothing.get(), cancel);
}

std::vector<float> renderChordVoice(const float* input, int count, int sampleRate, float offset,
                                    const CancelCheck& cancel) {
    if (count <= 0 || input == nullptr) return {};
    std::vector<float> voice(static_cast<std::size_t>(count));
    streamChordVoice(
        input, count, sampleRate, offset,
        [&voice](long long from, int n, const float* samples) {
            std::copy(samples, samples + n, voice.begin() + static_cast<std::ptrdiff_t>(from));
        },
        cancel);
    return voice;
}

SampleBuffer ChordLayerModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                       std::mt19937& rng, ModuleProgress progress) {
    const float chordValue = resolveParam("chord_index", context, 0.0f, 15.0f, rng);
    // Any gain is used as given (the peak guard brings the sum back).
    const float voiceGain = limitParam(context, id(), "voice_gain",
                                       resolveParam("voice_gain", context, 0.15f, 0.85f, rng), -kLargestAmount,
                                       kLargestAmount);
    // One octave of detune at most, either way (the random detune takes either sign whatever the
    // sign of its range): a voice lowered further needs a rate-changed copy many times the channel's
    // length, and the memory for it.
    const float detuneCents = limitParam(context, id(), "detune_cents",
                                         resolveParam("detune_cents", context, 0.0f, 30.0f, rng), -1200.0f, 1200.0f);
    reportProgress(progress, 0.0f, kText);

    if (count <= 0 || input == nullptr) {
        reportProgress(progress, 1.0f, kText);
        return emptyResult(sampleRate);
    }
    ScopedSampleBuffer result(makeSampleBuffer(input, count));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;

    const IntPreset& chord = chordShapes[presetIndexFor(chordValue, chordShapes.size())];
    const std::size_t voices = chord.values.size();
    for (std::size_t i = 0; i < voices; ++i) {
        const std::uint32_t u = static_cast<std::uint32_t>(rng());
        const float detune = (static_cast<float>(u >> 8) * 1.1920929e-9f - 0.01f) * detuneCents;
        // Each voice joins the mix as its samples are finished: no voice is ever whole.
        streamChordVoice(
            input, count, sampleRate, static_cast<float>(chord.values[i]) + detune,
            [&out, voiceGain](long long from, int n, const float* samples) {
                float* y = out.data + from;
                for (int k = 0; k < n; ++k) y[k] += voiceGain * samples[k];
            },
            context.cancel);
        reportProgress(progress, static_cast<float>(i + 1) / static_cast<float>(voices), kText);
    }

    reportProgress(progress, 1.0f, kText);
    return guardedResult(result.release(), 0.95f, 0.95f);
}

}  // namespace nimbral

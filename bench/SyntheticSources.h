// The benchmarks' synthetic sources by name, in the shapes a table or a sweep asks of them: one
// or two channels, a given peak, and loaded through the engine's loader as a user's file is.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "bench/BenchSupport.h"
#include "bench/SyntheticField.h"
#include "bench/SyntheticPluck.h"
#include "bench/SyntheticSpeech.h"
#include "engine/RenderEngine.h"
#include "tests/support/RingingChord.h"

namespace nimbral::bench {

inline bool fillNamedSource(const std::string& name, RenderEngine& engine) {
    if (name == "pad") fillSyntheticSource(engine);
    else if (name == "speech") fillSyntheticSpeech(engine);
    else if (name == "field") fillSyntheticField(engine);
    else if (name == "offcentre") fillSyntheticOffCentre(engine);
    else if (name == "pluck") fillSyntheticPluck(engine);
    else if (name == "hit") {
        // A one-second one-shot: the pluck's first 0.3 s, then silence.
        fillSyntheticPluck(engine);
        const int sound = engine.sampleRate * 3 / 10, n = engine.sampleRate;
        engine.source.setSize(1, n, true);
        engine.source.clear(0, sound, n - sound);
        const float* x = engine.source.getReadPointer(0);
        engine.sourceProfile = analyzeTonalProfile(x, x, n, engine.sampleRate);
    }
    else if (name == "chord") {
        // A plucked chord left to ring for 12 s, two notes in each channel.
        const int rate = 44100;
        const auto chord = test::ringingChord(rate, 12.0f, 2);
        const auto n = static_cast<int>(chord[0].size());
        engine.source.setSize(2, n);
        for (int c = 0; c < 2; ++c) engine.source.copyFrom(c, 0, chord[static_cast<std::size_t>(c)].data(), n);
        engine.sampleRate = rate;
        engine.sourceChannelCount = 2;
        engine.sourceProfile =
            analyzeTonalProfile(engine.source.getReadPointer(0), engine.source.getReadPointer(1), n, rate);
    }
    else return false;
    return true;
}

inline float sourcePeak(const RenderEngine& engine) {
    float peak = 0.0f;
    for (int c = 0; c < engine.source.getNumChannels(); ++c)
        peak = std::max(peak, engine.source.getMagnitude(c, 0, engine.source.getNumSamples()));
    return peak;
}

// Keeps the first channel of a stereo source, or gives a mono one a second, identical channel.
inline void reshapeSource(RenderEngine& engine, int channels) {
    const int n = engine.source.getNumSamples();
    if (channels == engine.source.getNumChannels()) return;
    if (channels == 1) {
        engine.source.setSize(1, n, true);
    } else {
        engine.source.setSize(2, n, true);
        engine.source.copyFrom(1, 0, engine.source, 0, 0, n);
    }
    engine.sourceChannelCount = channels;
    const float* left = engine.source.getReadPointer(0);
    engine.sourceProfile = analyzeTonalProfile(left, channels > 1 ? engine.source.getReadPointer(1) : left, n,
                                               engine.sampleRate);
}

// Scales the source by one gain, as a recording made at another input level would read.
inline void scaleSource(RenderEngine& engine, float gain) {
    engine.source.applyGain(gain);
    const int n = engine.source.getNumSamples();
    const float* left = engine.source.getReadPointer(0);
    const float* right = engine.source.getNumChannels() > 1 ? engine.source.getReadPointer(1) : left;
    engine.sourceProfile = analyzeTonalProfile(left, right, n, engine.sampleRate);
}

// Writes the engine's source as a 32-bit float WAV (every sample exact) and loads it back through
// the engine's loader, so the source gets whatever loading does to a user's file. Returns the
// loader's code.
inline int reloadSourceAsFile(NimbralEngine* engine, const std::string& path) {
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str())));
    file.deleteFile();
    {
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        if (stream->failedToOpen()) return -1;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), engine->sampleRate,
                                static_cast<unsigned>(engine->source.getNumChannels()), 32, {}, 0));
        if (!writer) return -1;
        stream.release();
        if (!writer->writeFromAudioSampleBuffer(engine->source, 0, engine->source.getNumSamples())) return -1;
    }
    const int code = engineLoadSource(engine, path.c_str());
    file.deleteFile();
    return code;
}

}  // namespace nimbral::bench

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

constexpr int kChordRate = 44100;

// Makes the engine's source of the given channels, as a recording at `rate` would be held.
inline void fillChannels(const std::vector<std::vector<float>>& channels, int rate, RenderEngine& engine) {
    const auto count = static_cast<int>(channels.size());
    const auto n = static_cast<int>(channels[0].size());
    engine.source.setSize(count, n);
    for (int c = 0; c < count; ++c) engine.source.copyFrom(c, 0, channels[static_cast<std::size_t>(c)].data(), n);
    engine.sampleRate = rate;
    engine.sourceChannelCount = count;
    const float* left = engine.source.getReadPointer(0);
    engine.sourceProfile =
        analyzeTonalProfile(left, count > 1 ? engine.source.getReadPointer(1) : left, n, rate);
}

// The sources by name: "pad", "speech", "field", "offcentre", "pluck", "hit", "chord", and the chord
// over a room's floor, "late", "room" and "lateshort". False for a name it does not know.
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
        fillChannels(test::ringingChord(kChordRate, 12.0f, 2), kChordRate, engine);
    }
    // The chord over a room's floor (pink noise at -81 dBFS RMS): struck 6 s into 20 s and left to
    // ring, struck at once and left to ring out into the floor for 20 s, and struck 1.2 s in for 1.3 s.
    else if (name == "late") fillChannels(test::chordOverFloor(kChordRate, 6.0f, 14.0f, 20.0f, 2), kChordRate, engine);
    else if (name == "room") fillChannels(test::chordOverFloor(kChordRate, 0.0f, 20.0f, 20.0f, 2), kChordRate, engine);
    else if (name == "lateshort")
        fillChannels(test::chordOverFloor(kChordRate, 1.2f, 1.3f, 2.5f, 2), kChordRate, engine);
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

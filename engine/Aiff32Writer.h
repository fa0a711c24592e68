// 32-bit integer AIFF writing, which JUCE's AIFF writer does not offer.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace nimbral {

// Takes ownership of out when it returns a writer; null when out is null or the
// shape cannot be written.
std::unique_ptr<juce::AudioFormatWriter> createAiff32Writer(juce::OutputStream* out, double sampleRate,
                                                            unsigned int channels);

}  // namespace nimbral

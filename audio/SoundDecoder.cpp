// File decoding for the player and the crop writer through JUCE's readers.
#include "audio/SoundDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <limits>

#include "engine/AudioFileReading.h"

namespace nimbral {
namespace {

// Opens one audio file at a time and hands out its samples in blocks from a movable frame
// position. Relative paths are resolved against the working directory. A successful open has to
// come before seek and read, which otherwise report failure; it caches the format and rewinds to
// frame 0.
juce::File fileFromUtf8(const std::string& path) {
    const juce::String text = juce::String::fromUTF8(path.c_str());
    if (juce::File::isAbsolutePath(text)) return juce::File(text);
    return juce::File::getCurrentWorkingDirectory().getChildFile(text);
}

}  // namespace

SoundDecoder::SoundDecoder() = default;
SoundDecoder::~SoundDecoder() = default;

bool SoundDecoder::open(const std::string& path) {
    // Cleared before any check, so a failed open leaves an empty decoder instead of the previous
    // file's reader and format.
    reader_.reset();
    channels_ = 0;
    sampleRate_ = 0;
    length_ = 0;
    position_ = 0;
    if (path.empty()) return false;
    const juce::File file = fileFromUtf8(path);
    if (!file.existsAsFile()) return false;

    juce::AudioFormatManager formats;
    registerSourceFormats(formats);
    reader_ = openAudioFileReader(formats, file);
    if (!reader_) return false;

    const double rate = reader_->sampleRate;
    // A NaN rate, or one that does not fit an int, becomes 0; fractions are cut off.
    sampleRate_ = rate >= 1.0 && rate < static_cast<double>(std::numeric_limits<int>::max()) ? static_cast<int>(rate) : 0;
    channels_ = static_cast<int>(std::min<unsigned>(reader_->numChannels, 1024U));
    // A truncated WAV or AIFF reads as the frames it holds, never as the length its header claims.
    length_ = std::max<std::int64_t>(reader_->lengthInSamples, 0);
    return true;
}

bool SoundDecoder::seek(std::int64_t frame) {
    // The length itself is accepted as a position; a read from there returns 0.
    if (!reader_ || frame < 0 || frame > length_) return false;
    position_ = frame;
    return true;
}

int SoundDecoder::read(float* const* channels, int frames) {
    if (!reader_ || frames <= 0 || position_ >= length_) return 0;
    const int count = static_cast<int>(std::min<std::int64_t>(frames, length_ - position_));
    // The position stays put on failure, so the same block can be requested again.
    if (!reader_->read(channels, channels_, position_, count)) return 0;
    position_ += count;
    return count;
}

}  // namespace nimbral
